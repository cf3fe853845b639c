#pragma once
#include <QByteArray>
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmArquivosFiscais;
}
namespace qvl {
class TMessages;
class TNetConnection;
} // namespace qvl

// Arquivos fiscais: the CIAP block G or the PIS/COFINS block F of a closed month of a
// company, made by the server (GeraBlocoG / GeraBlocoF). "Gerar" shows the file's totals,
// "Salvar" writes the file made last through a file dialog, whole or not at all. Changing
// the company, the month or the kind forgets the file, so an old one is never saved under a
// new choice. The screen has a connection of its own; it opens with the company proposed by
// the screen that opens it, else with the asset screen's company when that screen is open.
class TfrmArquivosFiscais : public QDialog {
    Q_OBJECT
public:
    explicit TfrmArquivosFiscais(QWidget *parent = nullptr);
    ~TfrmArquivosFiscais() override; // clears frmArquivosFiscais when it still names this screen

    void medEmpresaExit();
    void btnGerarClick();
    void btnSalvarClick();

    qvl::TNetConnection *netArquivos = nullptr;
    qvl::TMessages *msgPadrao = nullptr;
    const QByteArray &Arquivo() const { return m_file; }

private:
    void forgetFile();
    // Gerar, and Salvar once a file was made, as the operator's rights on the company allow.
    void updateEnabling();
    void showTotals(const QVariantMap &totals);
    QString company() const;

    std::unique_ptr<Ui::TfrmArquivosFiscais> ui;
    QString m_loadedCompany;
    QByteArray m_file;
    QString m_suggestedName;
};
