#include "movements/TfrmTransferenciaBem.h"
#include "movements/MovementTexts.h"
#include "ui_TfrmTransferenciaBem.h"

#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "wire/Methods.h"

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;

TfrmTransferenciaBem::TfrmTransferenciaBem(qvl::TNetConnection &connection, QString company, QStringList assets,
                                           const QStringList &captions, QWidget *parent)
    : qvl::TfrmRotiGeral(parent), m_net(connection), m_company(std::move(company)), m_assets(std::move(assets)),
      ui(std::make_unique<Ui::TfrmTransferenciaBem>())
{
    setObjectName(QStringLiteral("frmTransferenciaBem"));
    setWindowTitle(QStringLiteral("Transferência de Bens"));
    SetCodTela(QStringLiteral("QPX00205"));
    auto *content = new QWidget(this);
    ui->setupUi(content);
    SetContent(content);
    msgPadrao->LoadFromResource(qpx::MovementTextsPath());

    ui->lblBensSel->setText(captions.join(QStringLiteral(", ")));
    ui->depDtTransf->SetDate(QDate::currentDate());
    ui->depDtTransf->OnExit = [this] { ui->depDtTransf->CheckValidDate(); };
    // Codes are typed short and go to the server at their register's width.
    for (qvl::TCustomEdit *e : {ui->edtCdFilial, ui->edtCdCentCust, ui->edtCdSetor})
        e->OnExit = [e] {
            if (!e->text().trimmed().isEmpty())
                e->setText(qvl::Consiste::Ajusta(e->text(), 4));
        };
}

TfrmTransferenciaBem::~TfrmTransferenciaBem() = default;

void TfrmTransferenciaBem::sbtConfirmaClick()
{
    const struct {
        bool missing;
        QWidget *focus;
        const char *key;
    } checks[] = {
        {ui->depDtTransf->IsEmpty(), ui->depDtTransf, "DATA_INF"},
        {ui->edtCdFilial->text().trimmed().isEmpty(), ui->edtCdFilial, "FILIAL_INF"},
        {ui->edtCdCentCust->text().trimmed().isEmpty(), ui->edtCdCentCust, "CENTCUST_INF"},
    };
    for (const auto &c : checks)
        if (c.missing) {
            c.focus->setFocus();
            MensErro(msgPadrao->Msg(QString::fromLatin1(c.key)), true);
        }
    ui->depDtTransf->CheckValidDate();
    auto code = [](const qvl::TCustomEdit *e) {
        return e->text().trimmed().isEmpty() ? QString() : qvl::Consiste::Ajusta(e->text(), 4);
    };
    const bool moveApportionment = qvl::Interaction().message(this, msgPadrao->Msg(QStringLiteral("RATEIO_PERG")),
                                                              qvl::MsgType::Confirmation, qvl::mbYesNo) == qvl::mrYes;
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        CheckResultServ(m_net.call(qpx::wire::method::TransfereBens, m_company, m_assets.join(QLatin1Char('_')),
                                   ui->depDtTransf->GetDate(), code(ui->edtCdFilial), code(ui->edtCdCentCust),
                                   code(ui->edtCdSetor), moveApportionment ? QStringLiteral("S") : QStringLiteral("N")),
                        true, 0);
    }
    Confirma();
}
