/*
 * Runs the dialog that has the server make a tax file and then saves it. Leaving the company field
 * loads that company's months, Gerar fetches the file and its totals for the chosen month, and
 * Salvar writes the bytes held in m_file. An empty m_file means there is nothing to save, and
 * forgetFile brings the dialog back to that state. m_loadedCompany names the company whose months
 * are listed and whose rights decide the buttons, so it is set before the buttons are refreshed.
 */
#include "taxfiles/TfrmArquivosFiscais.h"
#include "asset/TfrmManutBem.h"
#include "qvl/core/Abort.h"
#include "qvl/core/ErrorReport.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TMaskEdit.h"
#include "rights/CompanyRights.h"
#include "shared/ModuleVariables.h"
#include "shared/TaxFilesStart.h"
#include "ui_TfrmArquivosFiscais.h"
#include "wire/Methods.h"
#include <QSaveFile>
#include <utility>

TfrmArquivosFiscais *frmArquivosFiscais = nullptr;

namespace {

// Uses Brazilian separators whatever the system's locale: 1234.5 with two decimals gives 1.234,50.
QString money(double v, int decimals = 2)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v, 'f', decimals);
}

} // namespace

TfrmArquivosFiscais::TfrmArquivosFiscais(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmArquivosFiscais>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmArquivosFiscais"));
    msgPadrao = new qvl::TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00200/taxfiles/TfrmArquivosFiscais.msg"));
    setWindowTitle(msgPadrao->Msg(QStringLiteral("TITULO")));
    ui->grdTotais->horizontalHeader()->setStretchLastSection(true);

    netArquivos = new qvl::TNetConnection(this);
    netArquivos->setObjectName(QStringLiteral("netArquivos"));
    netArquivos->ServerName = QStringLiteral("QPX00200.rdmBem");
    netArquivos->ThrowException = false;
    // Host and port are read when the hook runs, not when the dialog is built.
    netArquivos->BeforeConnect = [](qvl::TNetConnection &c) {
        c.Host = qvl::Quorvel::WebURL();
        c.Port = qvl::Quorvel::WebPort();
    };

    connect(ui->medEmpresa, &QLineEdit::editingFinished, this, [this] { qvl::RunEvent([this] { medEmpresaExit(); }); });
    connect(ui->btnGerar, &QPushButton::clicked, this, [this] { qvl::RunEvent([this] { btnGerarClick(); }); });
    connect(ui->btnSalvar, &QPushButton::clicked, this, [this] { qvl::RunEvent([this] { btnSalvarClick(); }); });
    connect(ui->btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cmbCompetencia, &QComboBox::currentIndexChanged, this, [this] { forgetFile(); });
    // One radio button is enough: unchecked stands for block F, so a change of kind toggles this
    // one either way.
    connect(ui->rbtBlocoG, &QRadioButton::toggled, this, [this] { forgetFile(); });

    // Taking the proposal also empties it, so the next opening does not inherit this company and
    // month.
    const qpx::TaxFilesStart proposal = std::exchange(qpx::NextTaxFilesStart(), {});
    QString start = proposal.company.trimmed();
    if (start.isEmpty() && frmManutBem)
        start = frmManutBem->medEmpresa->Text().trimmed();
    if (!start.isEmpty()) {
        ui->medEmpresa->setText(start);
        // setText does not emit editingFinished, so the months are loaded by a direct call.
        qvl::RunEvent([this] { medEmpresaExit(); });
        // findText gives -1 for a month that is not in the list; the combo then stays on its first
        // entry.
        if (const int month = ui->cmbCompetencia->findText(proposal.competence);
            month >= 0 && !proposal.competence.isEmpty())
            ui->cmbCompetencia->setCurrentIndex(month);
    }
}

TfrmArquivosFiscais::~TfrmArquivosFiscais()
{
    if (frmArquivosFiscais == this)
        frmArquivosFiscais = nullptr;
}

QString TfrmArquivosFiscais::company() const
{
    return qvl::Consiste::Ajusta(ui->medEmpresa->text(), 2);
}

// The company's closed months, newest first, as the close keeps them.
void TfrmArquivosFiscais::medEmpresaExit()
{
    const QString code = company();
    // Leaving the field without a new code must not reload the months or drop a file already made.
    if (code == m_loadedCompany)
        return;
    ui->medEmpresa->setText(code);
    // Set before forgetFile, whose updateEnabling applies the rights of m_loadedCompany.
    m_loadedCompany = code;
    ui->cmbCompetencia->clear();
    forgetFile();
    if (code.isEmpty())
        return;
    qvl::TClientDataSet months;
    {
        // The inner block ends the busy cursor before a message can open below.
        qvl::BusyGuard busy(this, qvl::saCursor);
        months.SetData(qvl::Consiste::CheckResultServ(netArquivos->call(qpx::wire::method::GetFechamento, code), true));
    }
    // The combo keeps only month and year, the same form as the proposal and the server call use:
    // a date in March 2024 becomes 03/2024.
    for (months.First(); !months.Eof(); months.Next())
        ui->cmbCompetencia->addItem(months.FieldByName(QStringLiteral("DTCOMPETENCIA"))
                                        ->AsDateTime()
                                        .date()
                                        .toString(QStringLiteral("MM/yyyy")));
    if (ui->cmbCompetencia->count() == 0)
        qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("SELECIONE_COMPETENCIA")).arg(code),
                                   qvl::MsgType::Information, qvl::mbOK);
}

void TfrmArquivosFiscais::btnGerarClick()
{
    // Loads the months first if the code in the field is not the loaded one; otherwise it returns
    // at once.
    medEmpresaExit();
    if (company().isEmpty()) {
        ui->medEmpresa->setFocus();
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("SELECIONE_EMPRESA")));
    }
    const QString month = ui->cmbCompetencia->currentText();
    if (month.isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("SELECIONE_COMPETENCIA")).arg(company()));
    // Dropped before the call, so a failed run leaves no earlier file that could be saved.
    forgetFile();
    const bool blockG = ui->rbtBlocoG->isChecked();
    QVariant answer;
    {
        qvl::BusyGuard busy(this, qvl::saPanel);
        answer = netArquivos->callWaiting(blockG ? qpx::wire::method::GeraBlocoG : qpx::wire::method::GeraBlocoF,
                                          company(), month);
    }
    const QVariantMap file = qvl::Consiste::CheckResultServ(answer, true).value().toMap();
    // Latin-1 gives one byte per character, so the size compared when saving is counted in bytes
    // of the file.
    m_file = file.value(QStringLiteral("arquivo")).toString().toLatin1();
    // Company 01 and month 03/2024 give BlocoG_01_032024.txt; the slash has to go because it would
    // separate folders.
    m_suggestedName = QStringLiteral("%1_%2_%3.txt")
                          .arg(blockG ? QStringLiteral("BlocoG") : QStringLiteral("BlocoF"), company(),
                               QString(month).remove(QLatin1Char('/')));
    showTotals(file.value(QStringLiteral("totais")).toMap());
    // Comes after m_file is filled, since Salvar is enabled by its content.
    updateEnabling();
    // Counts line ends, so text after the last CR LF is not counted as a line.
    ui->lblSituacao->setText(QStringLiteral("%1 — %2 linhas")
                                 .arg(blockG ? msgPadrao->Msg("BLOCO_G") : msgPadrao->Msg("BLOCO_F"))
                                 .arg(m_file.count("\r\n")));
}

void TfrmArquivosFiscais::showTotals(const QVariantMap &totals)
{
    struct Row {
        const char *key;
        const char *label;
        int decimals; // -1: a count
    };
    static const Row blockG[] = {
        {"SALDO_IN_ICMS", "Saldo inicial do ICMS do CIAP", 2},   {"SOM_PARC", "Soma das parcelas do mês", 2},
        {"VL_TRIB_EXP", "Saídas tributadas e exportações", 2},   {"VL_TOTAL", "Total das saídas", 2},
        {"IND_PER_SAI", "Índice de participação das saídas", 8}, {"ICMS_APROP", "ICMS apropriado no mês", 2},
        {"SOM_ICMS_OC", "Outros créditos de ICMS", 2},           {"QTG125", "Movimentos de bens (G125)", -1}};
    static const Row blockF[] = {{"QTF120", "Bens com crédito sobre encargos (F120)", -1},
                                 {"VL_OPER_DEP", "Encargos de depreciação/amortização", 2},
                                 {"VL_PIS_F120", "PIS sobre encargos", 2},
                                 {"VL_COFINS_F120", "COFINS sobre encargos", 2},
                                 {"QTF130", "Bens com crédito sobre aquisição (F130)", -1},
                                 {"VL_BC_F130", "Base das parcelas de aquisição", 2},
                                 {"VL_PIS_F130", "PIS sobre aquisição", 2},
                                 {"VL_COFINS_F130", "COFINS sobre aquisição", 2}};
    // The totals themselves tell the kind, by a key that only the block G table has, so the rows
    // fit the answer whatever the radio buttons show.
    const bool g = totals.contains(QStringLiteral("SOM_PARC"));
    const Row *rows = g ? blockG : blockF;
    const int n = g ? int(std::size(blockG)) : int(std::size(blockF));
    ui->grdTotais->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        // A total missing from the answer is shown as zero.
        const double v = totals.value(QLatin1String(rows[i].key)).toDouble();
        auto *label = new QTableWidgetItem(QString::fromUtf8(rows[i].label));
        // The key travels with the row, so a row can be found without relying on its label.
        label->setData(Qt::UserRole, QLatin1String(rows[i].key));
        ui->grdTotais->setItem(i, 0, label);
        auto *value =
            new QTableWidgetItem(rows[i].decimals < 0 ? QString::number(qint64(v)) : money(v, rows[i].decimals));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->grdTotais->setItem(i, 1, value);
    }
}

// m_suggestedName may stay, because btnGerarClick sets it anew whenever it fills m_file.
void TfrmArquivosFiscais::forgetFile()
{
    m_file.clear();
    updateEnabling();
    ui->grdTotais->setRowCount(0);
    ui->lblSituacao->clear();
}

void TfrmArquivosFiscais::updateEnabling()
{
    // Switched on first so that a refusal under an earlier company does not stick; the rights are
    // applied last, over both states.
    ui->btnGerar->setEnabled(true);
    ui->btnSalvar->setEnabled(!m_file.isEmpty());
    qpx::CompanyRights::Apply(*netArquivos, m_loadedCompany, {{ui->btnGerar, 'T'}, {ui->btnSalvar, 'T'}});
}

void TfrmArquivosFiscais::btnSalvarClick()
{
    if (m_file.isEmpty())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("GERE_ANTES")));
    const QString path =
        qvl::Interaction().saveFile(this, msgPadrao->Msg(QStringLiteral("SALVAR_TITULO")),
                                    QStringLiteral("Arquivos texto (*.txt);;Todos os arquivos (*)"), m_suggestedName);
    // An empty path means the file dialog was cancelled, which is no error.
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
    // short write leaves an existing file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_file) != m_file.size() || !out.commit())
        qvl::Consiste::MensErro(msgPadrao->Msg(QStringLiteral("ERRO_SALVAR")).arg(path, out.errorString()));
    qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("SALVO")).arg(path), qvl::MsgType::Information,
                               qvl::mbOK);
}
