/*
 * Connects the photo page's controls to the photo list, fetches its pictures and sends what the
 * user changed to the server. Wire attaches the handlers, and from then on the data set's events
 * drive the work: a scroll sets the fit box and the picture's scaling, a post or delete sends
 * changes, a cancel drops typed text. The control handlers set the change flags; the post handler
 * reads them, sends what they mark and clears them. Pictures are cached by photo number, and
 * CarregaFoto empties that cache with each new list.
 */
#include "details/PhotoRegister.h"
#include "ui_ManutBemPages.h"

#include "shared/DetailSets.h"
#include "shared/ModuleVariables.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TEDBImage.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TSpeedButton.h"

#include <QApplication>
#include <QKeyEvent>

namespace qpx {

using qvl::DataSetState;
using qvl::Consiste::CheckResultServ;

namespace {

const QString Sim = QStringLiteral("S");
const QString Nao = QStringLiteral("N");

QString yesNo(bool on)
{
    return on ? Sim : Nao;
}

// Qt reports no active window while the application is in the background; the fallback's own
// window then carries the busy display.
QWidget *mainWindow(QWidget *fallback)
{
    QWidget *w = QApplication::activeWindow();
    return w ? w : fallback->window();
}

} // namespace

PhotoRegister::PhotoRegister(ScreenParts &parts)
    : QObject(parts.screen), cdsFotoBem(DetailSets::NewSet(parts.screen, "cdsFotoBem")),
      dtsFotoBem(DetailSets::NewSource(parts.screen, "dtsFotoBem", cdsFotoBem)), p(parts)
{
    p.ui->dbiFotoBem->setDataSource(dtsFotoBem);
    p.ui->dbnNavFoto->setDataSource(dtsFotoBem);
}

QString PhotoRegister::ImageFilter()
{
    return QStringLiteral("All (*.jpg *.jpeg *.png *.bmp);;JPG Image File (*.jpg);;JPEG Image File (*.jpeg);;"
                          "PNG Image File (*.png);;Bitmaps (*.bmp)");
}

// Must run before the first load: without these handlers a loaded row would set neither the fit
// box nor its picture. The returned record's callbacks capture this register, so they must not be
// called once it is gone.
DetailPage PhotoRegister::Wire()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    cds->AddField(QStringLiteral("CDEMPRESA"), qvl::FieldType::String, 2);
    cds->AddField(QStringLiteral("CDBEMATIVO"), qvl::FieldType::String, 10);
    cds->AddField(QStringLiteral("NRSEQFOTOBEM"), qvl::FieldType::String, 5);
    cds->AddField(QStringLiteral("FGFOTOBEM"), qvl::FieldType::Blob, 0);
    cds->AddField(QStringLiteral("IDAJUSFOTO"), qvl::FieldType::String, 1);

    cds->AfterScroll = [this](qvl::TDataSet &) { cdsFotoBemAfterScroll(); };
    cds->AfterPost = [this](qvl::TDataSet &) { cdsFotoBemAfterPost(); };
    cds->AfterDelete = [this](qvl::TDataSet &) { cdsFotoBemAfterDelete(); };
    cds->AfterCancel = [this](qvl::TDataSet &) { cdsFotoBemAfterCancel(); };

    Ui::ManutBemPages &ui = *p.ui;
    ui.dbiFotoBem->SetZoomToFit(false);
    ui.dbiFotoBem->OnFetchPicture = [this](qvl::TField &f) { return fetchPicture(f); };
    ui.sbtAbrirFto->OnClick = [this] { sbtAbrirFtoClick(); };
    ui.chbAjustaFoto->OnClick = [this] { chbAjustaFotoClick(); };
    // The QPointer turns null by itself when the box is destroyed, so eventFilter can compare
    // against it without going through p.
    m_fitBox = ui.chbAjustaFoto;
    m_fitBox->installEventFilter(this);
    ui.dbeDsObsBem->OnChange = [this] { dbeDsObsBemChange(); };

    using R = EnableRule;
    return {.tab = ui.tshObservacaoFoto,
            .data = cdsFotoBem,
            .load = [this] { CarregaFoto(); },
            .enabling = {.insert = R::when(nB),
                         .alter = R::when(nB | nR),
                         .del = R::when(nB | nR),
                         .refresh = R::when(nB | nR),
                         .postCancel = R::when(nE),
                         .filtro = R::keep(),
                         .carregaCtbl = R::keep(),
                         .loadMenusFollow = false},
            .enableOwn =
                [this](unsigned state) {
                    const bool editing = state & nE;
                    p.ui->sbtAbrirFto->setEnabled(editing);
                    p.ui->dbeDsObsBem->setReadOnly(!editing);
                    p.ui->dbnNavFoto->setEnabled(!editing);
                },
            .follows = DetailPage::Follows::EveryPage};
}

// Read afresh from the current asset row at each call; an empty string stands for a closed or
// empty asset set.
QString PhotoRegister::asset() const
{
    const qvl::TDataSet *bem = p.cdsBem;
    if (!bem->Active() || bem->IsEmpty())
        return {};
    return bem->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString();
}

bool PhotoRegister::editing() const
{
    const DataSetState s = cdsFotoBem->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void PhotoRegister::CarregaFoto()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    m_pictures.clear();
    // Keeps the pair the photos belong to, for example 01|0000000123, because asset() follows the
    // asset row and may name another asset by the time a picture is asked for.
    m_listAsset = p.Company() + QLatin1Char('|') + asset();
    cds->SetData(CheckResultServ(p.netBem->call(wire::method::GetFotoBem, p.Company(), asset()), true, 0));
    if (!cds->IsEmpty())
        cds->First();
}

QByteArray PhotoRegister::fetchPicture(qvl::TField &field)
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    // Rows typed here have no stored picture to fetch.
    if (&field != cds->FindField(QStringLiteral("FGFOTOBEM")) || cds->IsEmpty() || cds->State() == DataSetState::Insert)
        return {};
    const QString number = cds->FieldByName(QStringLiteral("NRSEQFOTOBEM"))->AsString();
    if (number.isEmpty())
        return {};
    if (auto it = m_pictures.constFind(number); it != m_pictures.constEnd())
        return *it;
    const QStringList key = m_listAsset.split(QLatin1Char('|'));
    QByteArray bytes;
    // Asked from inside the picture control's reaction to a move: a failure is shown (the
    // result check without raising) and leaves the frame empty; the next showing asks again.
    const qvl::CheckedResult answer =
        CheckResultServ(p.netBem->call(wire::method::GetImagemFotoBem, key.value(0), key.value(1), number), false, 0);
    if (answer.failed() || !answer.isPacket())
        return bytes;
    qvl::TClientDataSet row;
    row.SetData(answer.packet());
    if (!row.IsEmpty() && !row.FieldByName(QStringLiteral("FGFOTOBEM"))->IsNull())
        bytes = row.FieldByName(QStringLiteral("FGFOTOBEM"))->AsBytes();
    // A photo whose stored picture is null is kept as empty bytes too, so it is asked for once per
    // loaded list. A failed call has already returned and is not kept.
    m_pictures.insert(number, bytes);
    return bytes;
}

void PhotoRegister::cdsFotoBemAfterScroll()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    // An empty list counts as not fitted, so the box does not keep the last photo's setting.
    const bool fit = !cds->IsEmpty() && cds->FieldByName(QStringLiteral("IDAJUSFOTO"))->AsString() == Sim;
    // Browsing: setting the box here is no click, so nothing counts as changed.
    p.ui->chbAjustaFoto->setChecked(fit);
    p.ui->dbiFotoBem->SetShrinkToFit(fit);
    p.ui->dbiFotoBem->SetZoomToFit(fit);
}

// Runs on the press, ahead of the click that toggles the box, so that chbAjustaFotoClick already
// finds the row in edit and can write the new setting.
void PhotoRegister::chbAjustaFotoPress()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    if (cds->Active() && !cds->IsEmpty() && cds->State() == DataSetState::Browse)
        cds->Edit();
}

bool PhotoRegister::eventFilter(QObject *watched, QEvent *event)
{
    // The screen's parts may already be gone while its widgets are destroyed.
    if (watched == m_fitBox && m_fitBox->isEnabled()) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        const bool space = event->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space &&
                           !static_cast<QKeyEvent *>(event)->isAutoRepeat();
        if (press || space)
            qvl::RunEvent([this] { chbAjustaFotoPress(); });
    }
    // The event is passed on unconsumed, so the box still toggles and raises its click after the
    // row has gone into edit.
    return QObject::eventFilter(watched, event);
}

void PhotoRegister::chbAjustaFotoClick()
{
    const bool fit = p.ui->chbAjustaFoto->isChecked();
    p.ui->dbiFotoBem->SetShrinkToFit(fit);
    p.ui->dbiFotoBem->SetZoomToFit(fit);
    // Outside edit and insert the box changes just the view; neither the field nor the flag is
    // touched.
    if (editing()) {
        cdsFotoBem->FieldByName(QStringLiteral("IDAJUSFOTO"))->SetAsString(yesNo(fit));
        StMudaAjuste = Sim;
    }
}

void PhotoRegister::dbeDsObsBemChange()
{
    // The memo can be typed into only while the photo list is edited: a change at any other
    // time is the asset's text being shown.
    if (editing())
        StMudaObs = Sim;
}

// Loads the picked file into the picture control and marks the photo as changed. An edited row
// keeps its company, asset and number and takes just the fit setting; a new row is given those
// keys as well. Cancelling the dialog changes nothing.
void PhotoRegister::chooseFile(bool inserting)
{
    const QString path = qvl::Interaction().openFile(p.screen, QStringLiteral("Abrir Foto"), ImageFilter());
    if (path.isEmpty())
        return;
    qvl::TClientDataSet *cds = cdsFotoBem;
    QString error;
    if (!p.ui->dbiFotoBem->LoadFromFile(path, &error))
        qvl::Consiste::MensErro(error, true);
    p.ui->dbeDsArqFotoBem->setText(path);
    stMudaFoto = Sim;
    const QString fit = yesNo(p.ui->chbAjustaFoto->isChecked());
    if (!inserting) {
        cds->FieldByName(QStringLiteral("IDAJUSFOTO"))->SetAsString(fit);
        return;
    }
    // A new row that still has no picture after the load gets no keys, and no number is taken from
    // the server for it.
    if (cds->FieldByName(QStringLiteral("FGFOTOBEM"))->IsNull())
        return;
    cds->FieldByName(QStringLiteral("CDEMPRESA"))->SetAsString(p.Company());
    cds->FieldByName(QStringLiteral("CDBEMATIVO"))->SetAsString(asset());
    // The number is reserved at once: the server hands it to nobody else.
    const QVariant number = p.netBem->call(wire::method::prxFotoBem, p.Company(), asset());
    cds->FieldByName(QStringLiteral("NRSEQFOTOBEM"))->SetAsString(CheckResultServ(number, true, 0).toString());
    cds->FieldByName(QStringLiteral("IDAJUSFOTO"))->SetAsString(fit);
}

void PhotoRegister::sbtAbrirFtoClick()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    if (!cds->Active()) {
        cds->CreateDataSet();
        return;
    }
    if (cds->State() == DataSetState::Insert)
        chooseFile(true);
    else if (cds->State() == DataSetState::Edit)
        chooseFile(false);
}

// Clicks the screen's own button, so whatever its handler does runs here too. It is called last,
// once changes have been sent or dropped.
void PhotoRegister::refresh()
{
    p.screen->sbtVerificar->Click();
}

void PhotoRegister::sendPhotoChanges()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    try {
        {
            qvl::BusyGuard busy(mainWindow(p.screen), qvl::saPanel);
            CheckResultServ(p.netBem->call(wire::method::SetFotoBem, cds->Delta()), true, 0);
            // Merged as soon as SetFotoBem has accepted the changes, so that a later post or
            // delete does not send them again, even when Manut_Foto fails after this.
            cds->MergeChangeLog();
        }
        CheckResultServ(p.netBem->call(wire::method::Manut_Foto, qvl::Quorvel::Operador(), p.Company(), asset()), true,
                        0);
    } catch (...) {
        cds->CancelUpdates();
        throw;
    }
}

void PhotoRegister::cdsFotoBemAfterPost()
{
    qvl::TClientDataSet *cds = cdsFotoBem;
    p.ui->dbeDsArqFotoBem->clear();
    bool observationStored = false;
    // The memo's text, once stored, leaves the asset row it was typed into. Cancelling that
    // edit reloads the lists, so it waits until the photo has been sent, whatever happens.
    const auto dropMemoEdit = [&] {
        if (observationStored && p.cdsBem->State() != DataSetState::Browse)
            p.cdsBem->Cancel();
    };
    // Each flag is cleared after its own call has succeeded. If the observation is stored and
    // Atualiza_Ajuste then fails, StMudaObs is already N while StMudaAjuste is still S, so the
    // next post tries the fit setting again without storing the observation twice.
    try {
        if (StMudaObs == Sim) {
            CheckResultServ(p.netBem->call(wire::method::Inclui_Obs, p.ui->dbeDsObsBem->Text(), p.Company(), asset()),
                            true, 0);
            StMudaObs = Nao;
            observationStored = true;
        }
        if (StMudaAjuste == Sim) {
            CheckResultServ(p.netBem->call(wire::method::Atualiza_Ajuste,
                                           cds->FieldByName(QStringLiteral("IDAJUSFOTO"))->AsString(), p.Company(),
                                           asset(), cds->FieldByName(QStringLiteral("NRSEQFOTOBEM"))->AsString()),
                            true, 0);
            StMudaAjuste = Nao;
        }
        if (stMudaFoto == Sim) {
            if (cds->ChangeCount() > 0)
                sendPhotoChanges();
            stMudaFoto = Nao;
        }
    } catch (...) {
        // A failure skips the refresh, but the memo edit of a stored observation is still
        // cancelled before the exception goes on.
        dropMemoEdit();
        throw;
    }
    dropMemoEdit();
    refresh();
}

// A delete goes to the server at once, whatever the change flags say, and ends without the refresh
// that follows a post or cancel.
void PhotoRegister::cdsFotoBemAfterDelete()
{
    if (cdsFotoBem->ChangeCount() > 0)
        sendPhotoChanges();
}

void PhotoRegister::cdsFotoBemAfterCancel()
{
    p.ui->dbeDsArqFotoBem->clear();
    // What was typed into the observation goes with the cancel.
    if (p.cdsBem->State() != DataSetState::Browse)
        p.cdsBem->Cancel();
    // Without this the next post would call Inclui_Obs for text that has just been dropped.
    StMudaObs = Nao;
    refresh();
}

} // namespace qpx
