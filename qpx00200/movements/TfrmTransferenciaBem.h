#pragma once
#include "qvl/screens/TfrmRotiGeral.h"
#include <QStringList>
#include <memory>

namespace Ui {
class TfrmTransferenciaBem;
}

namespace qvl {
class TNetConnection;
}

// Transferência de Bens (QPX00205): moves the assets selected in the asset list to another
// branch, cost centre and sector of the company on one date, all in one call
// (TransfereBens). Confirmar asks whether the apportionment over the old cost centre moves
// too.
class TfrmTransferenciaBem : public qvl::TfrmRotiGeral {
    Q_OBJECT
public:
    // assets: the asset numbers; captions: what the user knows them by (patrimony codes).
    TfrmTransferenciaBem(qvl::TNetConnection &connection, QString company, QStringList assets,
                         const QStringList &captions, QWidget *parent = nullptr);
    ~TfrmTransferenciaBem() override;

    void sbtConfirmaClick() override;

private:
    void wireLookups();

    qvl::TNetConnection &m_net;
    QString m_company;
    QStringList m_assets;
    std::unique_ptr<Ui::TfrmTransferenciaBem> ui;
};
