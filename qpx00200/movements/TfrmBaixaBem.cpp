/*
 * Lets the user write off one asset, with the server doing the arithmetic. Leaving an edit or
 * changing a choice runs Simula, which sends what is typed and shows the figures that come back or
 * the refusal. Confirming reads the form strictly, simulates again, asks the user and then stores.
 * Both paths take their input from arguments and show the answer held in cdsSimulacao through
 * showFigures.
 */
#include "movements/TfrmBaixaBem.h"
#include "movements/MovementTexts.h"
#include "ui_TfrmBaixaBem.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "wire/Methods.h"

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;

namespace {

// The reasons in the order the clerk meets them; the code goes to the server.
const struct {
    const char *code, *text;
} kReasons[] = {{"VE", "Venda"},
                {"SU", "Sucateamento"},
                {"RF", "Roubo ou furto"},
                {"TE", "Transferência para outra empresa"},
                {"OU", "Outros"}};

} // namespace

// One reading of the form. Confirming fills it once and sends the same copy to the simulation and
// to the write-off, so what is stored is what the user was asked about.
struct TfrmBaixaBem::Args {
    QDate date;
    QString kind, reason, series, invoice, text;
    double quantity = 0, percent = 0, sale = 0;
};

TfrmBaixaBem::TfrmBaixaBem(qvl::TNetConnection &connection, QString company, QString asset, const QString &caption,
                           double quantityLeft, QWidget *parent)
    : qvl::TfrmRotiGeral(parent), m_net(connection), m_company(std::move(company)), m_asset(std::move(asset)),
      m_caption(caption), ui(std::make_unique<Ui::TfrmBaixaBem>())
{
    setObjectName(QStringLiteral("frmBaixaBem"));
    setWindowTitle(QStringLiteral("Baixa de Bem"));
    SetCodTela(QStringLiteral("QPX00204"));
    auto *content = new QWidget(this);
    ui->setupUi(content);
    SetContent(content);
    msgPadrao->LoadFromResource(qpx::MovementTextsPath());

    cdsSimulacao = new qvl::TClientDataSet(this);
    cdsSimulacao->setObjectName(QStringLiteral("cdsSimulacao"));

    ui->edtBem->setText(caption);
    // Whole quantities show no decimals: 3 gives "3", while 2.5 gives "2,50".
    ui->edtQtAtual->setText(qpx::AmountText(quantityLeft, quantityLeft == std::floor(quantityLeft) ? 0 : 2));
    for (const auto &r : kReasons)
        ui->cbxMotivo->addItem(QString::fromUtf8(r.text), QString::fromLatin1(r.code));
    ui->depDtBaixa->SetDate(QDate::currentDate());
    followKind();

    ui->rbtBaixaTotal->OnClick = [this] {
        // The edits are switched and cleared before the simulation, so a total write-off never
        // sends a quantity left over from a partial one.
        followKind();
        Simula();
    };
    ui->rbtBaixaParcial->OnClick = ui->rbtBaixaTotal->OnClick;
    for (qvl::TCustomEdit *e :
         {static_cast<qvl::TCustomEdit *>(ui->depDtBaixa), static_cast<qvl::TCustomEdit *>(ui->edtQtBaixa),
          static_cast<qvl::TCustomEdit *>(ui->edtPcBaixa), static_cast<qvl::TCustomEdit *>(ui->edtVrVenda)})
        e->OnExit = [this] { Simula(); };
    // The activated signal comes only from a choice by the user, so filling the list above starts
    // no simulation.
    connect(ui->cbxMotivo, &QComboBox::activated, this, [this] { qvl::RunEvent([this] { Simula(); }); });
}

// Defined here, where the Ui class is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
TfrmBaixaBem::~TfrmBaixaBem() = default;

void TfrmBaixaBem::followKind()
{
    const bool partial = ui->rbtBaixaParcial->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ui->edtQtBaixa), static_cast<QWidget *>(ui->edtPcBaixa),
                       static_cast<QWidget *>(ui->lblQtBaixa), static_cast<QWidget *>(ui->lblPcBaixa)})
        w->setEnabled(partial);
    if (!partial) {
        // Empty edits are read as 0 by ParseAmount, so both amounts go to the server as 0 for a
        // total write-off.
        ui->edtQtBaixa->clear();
        ui->edtPcBaixa->clear();
    }
}

// strict: a figure that cannot be read is refused (MensErro, focus on it); otherwise it
// counts as not typed.
TfrmBaixaBem::Args TfrmBaixaBem::arguments(bool strict) const
{
    Args a;
    a.date = ui->depDtBaixa->IsEmpty() ? QDate() : ui->depDtBaixa->GetDate();
    a.kind = ui->rbtBaixaParcial->isChecked() ? QStringLiteral("BP") : QStringLiteral("BT");
    // This is the code stored with the item, such as "VE", not the text the user sees.
    a.reason = ui->cbxMotivo->currentData().toString();
    const struct {
        qvl::TCustomEdit *edit;
        qvl::TLabel *label;
        double *into;
    } amounts[] = {{ui->edtQtBaixa, ui->lblQtBaixa, &a.quantity},
                   {ui->edtPcBaixa, ui->lblPcBaixa, &a.percent},
                   {ui->edtVrVenda, ui->lblVrVenda, &a.sale}};
    for (const auto &f : amounts) {
        bool ok = true;
        *f.into = qpx::ParseAmount(f.edit->text(), &ok);
        // When not strict, an unreadable amount such as "12x" simply stays at the 0 that
        // ParseAmount returned. When strict, the first bad edit in table order is the one
        // reported.
        if (!ok && strict) {
            f.edit->setFocus();
            // The label names the edit in the message; its ampersand only marks the shortcut key
            // and is taken out.
            MensErro(msgPadrao->Msg(QStringLiteral("VALOR_INV")).arg(f.label->text().remove(QLatin1Char('&'))), true);
        }
    }
    a.series = ui->edtSerieNF->text().trimmed();
    a.invoice = ui->edtNrNF->text().trimmed();
    a.text = ui->edtDescricao->text().trimmed();
    return a;
}

bool TfrmBaixaBem::Simula()
{
    const Args a = arguments(false);
    QVariant answer;
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        answer = m_net.call(qpx::wire::method::SimulaBaixaBem, m_company, m_asset, a.date, a.kind, a.reason, a.quantity,
                            a.percent, a.sale, a.series, a.invoice, a.text);
    }
    // A refusal is normal while the form is half filled, so it goes to the label instead of
    // interrupting the user. Closing the data set makes showFigures blank the figures of the
    // previous answer.
    if (qvl::IsServerError(answer)) {
        cdsSimulacao->Close();
        ui->lblAviso->setText(qvl::ToServerError(answer).message);
        showFigures();
        return false;
    }
    cdsSimulacao->SetData(CheckResultServ(answer, true, 0));
    ui->lblAviso->clear();
    showFigures();
    return true;
}

void TfrmBaixaBem::showFigures()
{
    // Without an answer the edits are emptied, so old figures never stand beside new input.
    const bool has = cdsSimulacao->Active() && !cdsSimulacao->IsEmpty();
    const struct {
        qvl::TCustomEdit *edit;
        const char *field;
    } shown[] = {{ui->edtVrCusto, "VRCUSTOBAIXA"},
                 {ui->edtVrDepAcum, "VRDEPACUMBAIXA"},
                 {ui->edtVrDepAcumFis, "VRDEPACUMFISBAIXA"},
                 {ui->edtVrResultado, "VRRESULTADO"}};
    for (const auto &s : shown)
        s.edit->setText(has ? qpx::AmountText(cdsSimulacao->FieldByName(QLatin1String(s.field))->AsFloat(), 2)
                            : QString());
}

void TfrmBaixaBem::sbtConfirmaClick()
{
    if (ui->depDtBaixa->IsEmpty()) {
        ui->depDtBaixa->setFocus();
        // There is no return here: the click relies on MensErro to end it.
        MensErro(msgPadrao->Msg(QStringLiteral("DATA_INF")), true);
    }
    ui->depDtBaixa->CheckValidDate();
    const Args a = arguments(true);
    // The figures the user confirms are those of what is typed now.
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        cdsSimulacao->SetData(
            CheckResultServ(m_net.call(qpx::wire::method::SimulaBaixaBem, m_company, m_asset, a.date, a.kind, a.reason,
                                       a.quantity, a.percent, a.sale, a.series, a.invoice, a.text),
                            true, 0));
    }
    ui->lblAviso->clear();
    showFigures();
    // The result is taken from the edit, so showFigures must have run on the new answer before the
    // question is built.
    const QString question =
        msgPadrao->Msg(QStringLiteral("BAIXA_PERG")).arg(m_caption, QStringLiteral("R$ ") + ui->edtVrResultado->text());
    if (qvl::Interaction().message(this, question, qvl::MsgType::Confirmation, qvl::mbYesNo) != qvl::mrYes)
        return;
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        // Sends the same values that were just simulated; the form is not read again after the
        // question.
        CheckResultServ(m_net.call(qpx::wire::method::BaixaBem, m_company, m_asset, a.date, a.kind, a.reason,
                                   a.quantity, a.percent, a.sale, a.series, a.invoice, a.text),
                        true, 0);
    }
    // Reached only after the user said yes and the server's answer passed CheckResultServ.
    Confirma();
}
