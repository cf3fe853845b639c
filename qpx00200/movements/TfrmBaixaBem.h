#pragma once
#include "qvl/screens/TfrmRotiGeral.h"
#include <memory>

namespace Ui {
class TfrmBaixaBem;
}

namespace qvl {
class TClientDataSet;
class TNetConnection;
} // namespace qvl

// Baixa de Bem (QPX00204): the total or partial write-off of one asset. While the user types,
// the server works out what the write-off takes out (SimulaBaixaBem: cost, accumulated
// depreciation of both books and the result of a sale), shown in grbResultado; a figure it
// refuses is told in lblAviso. Confirmar asks again with the result in the question, then
// stores the write-off (BaixaBem). Partial write-offs take a quantity or a percentage of the
// value (the other edit is then off).
class TfrmBaixaBem : public qvl::TfrmRotiGeral {
    Q_OBJECT
public:
    TfrmBaixaBem(qvl::TNetConnection &connection, QString company, QString asset, const QString &caption,
                 double quantityLeft, QWidget *parent = nullptr);
    ~TfrmBaixaBem() override;

    void sbtConfirmaClick() override;
    // Asks the server for the figures of what is typed; true when it answered them.
    bool Simula();

    qvl::TClientDataSet *cdsSimulacao = nullptr; // the server's answer

private:
    struct Args;
    Args arguments(bool strict) const;
    void showFigures();
    void followKind();

    qvl::TNetConnection &m_net;
    QString m_company, m_asset, m_caption;
    std::unique_ptr<Ui::TfrmBaixaBem> ui;
};
