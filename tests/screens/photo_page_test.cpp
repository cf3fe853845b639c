// The "Observação/Foto" page driven by its component names against a real server: photos
// inserted from files, numbered and stored, the fit setting and the observation stored on
// their own, hostile files refused, and the pictures of a list fetched as they are shown.
#include "AssetScreenFixture.h"
#include "qvl/core/Interaction.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TDBNavigator.h"
#include "qvl/ui/TEDBImage.h"
#include "qvl/ui/TSpeedButton.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

using namespace qpx::test;

namespace {

// Produces the bytes of an image file in memory, so a test can write them to disk and later
// compare them with the stored blob.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format);
    return bytes;
}

QImage solid(int w, int h, Qt::GlobalColor color)
{
    // A new QImage has uninitialised pixels, so it is filled before use.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The CRC-32 that PNG chunks carry, computed bit by bit: start with all ones, fold in each byte,
// shift eight times with the reversed polynomial, and invert at the end. Empty data gives 0.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
        // disturb the upper 24 bits.
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Each test starts on asset 0000000001 of company 01 with no photos. Files to choose are made by
// file() in a temporary folder, rows that exist beforehand are put in by addPhoto(), and stored()
// checks the database independently of the screen's datasets.
class PhotoPage : public AssetScreen {
protected:
    void SetUp() override
    {
        // Clearing NUMERACAO along with the photos restarts the numbering, so the first photo of a
        // test is 00001. The maintenance fields are set to null so that a test can tell whether
        // saving filled them.
        exec("DELETE FROM FOTOBEM; DELETE FROM NUMERACAO;"
             "UPDATE BEMATIVO SET DSOBSBEMATIVO = NULL, CDOPERATUBEM = NULL, DTULTATU = NULL");
        AssetScreen::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(openCompany("01"));
        ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    }

    // The file is closed when f goes out of scope, so its contents are complete by the time the
    // screen opens the returned path.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Writes the row straight to the database, bypassing the screen. A test that wants the photo
    // listed calls it before the page is shown; called later, it stands for a change made
    // elsewhere. The bytes go in as hexadecimal in an SQL blob literal.
    static void addPhoto(const char *nr, const QByteArray &bytes, const char *fit)
    {
        exec(QStringLiteral("INSERT INTO FOTOBEM (CDEMPRESA, CDBEMATIVO, NRSEQFOTOBEM, FGFOTOBEM, IDAJUSFOTO)"
                            " VALUES ('01', '0000000001', '%1', X'%2', '%3')")
                 .arg(QLatin1String(nr), QString::fromLatin1(bytes.toHex()), QLatin1String(fit)));
    }
    // Gives the first column of the first record, read over a connection of its own. A query that
    // fails or finds nothing gives an invalid QVariant, which reads as null, 0 or an empty text.
    static QVariant stored(const QString &sql)
    {
        QVariant v;
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            db.open();
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
        // Query and handle are gone at the end of the block above, as Qt expects before a
        // connection is removed.
        QSqlDatabase::removeDatabase(name);
        return v;
    }
    qvl::TClientDataSet *fotos() const { return find<qvl::TClientDataSet>("cdsFotoBem"); }
    // Does not look at whether the button is enabled; tests that care assert it themselves.
    void click(const char *button)
    {
        find<qvl::TSpeedButton>(button)->Click();
        QCoreApplication::processEvents();
    }
    qvl::TEDBImage *picture() const { return find<qvl::TEDBImage>("dbiFotoBem"); }

    QTemporaryDir dir;
};

TEST_F(PhotoPage, AnInsertedPhotoIsNumberedStoredAndReadBack)
{
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    // On this page the screen's main data source is the photo list, so the common insert, edit and
    // save buttons act on photos instead of assets.
    EXPECT_EQ(frmManutBem->dtsPadrao->DataSet(), fotos());
    EXPECT_FALSE(widget("sbtAbrirFto")->isEnabled()) << "browsing: no file can be chosen";

    const QByteArray png = encoded(solid(40, 30, Qt::red), "PNG");
    const QString path = file("foto.png", png);
    ScriptedInteraction ui;
    click("sbtIncluir");
    ASSERT_EQ(fotos()->State(), qvl::DataSetState::Insert);
    EXPECT_TRUE(widget("sbtAbrirFto")->isEnabled());
    EXPECT_FALSE(widget("dbnNavFoto")->isEnabled());
    // The file is queued first, because the file dialog is answered while the click is handled.
    ui.answerFile(path);
    click("sbtAbrirFto");
    EXPECT_EQ(find<qvl::TCustomEdit>("dbeDsArqFotoBem")->text(), path);
    // The number is in the row as soon as a file is accepted, before anything is saved.
    EXPECT_EQ(fotos()->FieldByName("NRSEQFOTOBEM")->AsString(), "00001");
    EXPECT_EQ(fotos()->FieldByName("CDBEMATIVO")->AsString(), "0000000001");
    EXPECT_EQ(picture()->Picture().size(), QSize(40, 30));

    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // Equal byte for byte: the file is stored as it was chosen, not decoded and encoded again.
    EXPECT_EQ(stored("SELECT FGFOTOBEM FROM FOTOBEM WHERE NRSEQFOTOBEM = '00001'").toByteArray(), png);
    EXPECT_EQ(stored("SELECT CDOPERATUBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "TESTE")
        << "Manut_Foto recorded the maintenance";
    EXPECT_EQ(find<qvl::TCustomEdit>("edtNmUltManut")->text(), "Operador de Teste");
    EXPECT_TRUE(find<qvl::TCustomEdit>("dbeDsArqFotoBem")->text().isEmpty());
    EXPECT_EQ(stMudaFoto, "N");
    // The list was reloaded from the server.
    EXPECT_EQ(fotos()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(fotos()->RecordCount(), 1);
    // No pending change is left, so a later save would not send the same photo twice.
    EXPECT_EQ(fotos()->ChangeCount(), 0);

    // A second photo takes the next number.
    click("sbtIncluir");
    ui.answerFile(file("b.bmp", encoded(solid(8, 8, Qt::blue), "BMP")));
    click("sbtAbrirFto");
    EXPECT_EQ(fotos()->FieldByName("NRSEQFOTOBEM")->AsString(), "00002");
    click("sbtGravar");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM FOTOBEM").toInt(), 2);
}

// The two photos differ in size, 30 x 20 and 12 x 34, so the size of the picture shown tells which
// one was loaded.
TEST_F(PhotoPage, PhotosShowWithTheirOwnFitAndTheirPicturesAreFetchedAsTheyAreShown)
{
    addPhoto("00001", encoded(solid(30, 20, Qt::green), "PNG"), "S");
    addPhoto("00002", encoded(solid(12, 34, Qt::yellow), "JPG"), "N");
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    ASSERT_EQ(fotos()->RecordCount(), 2);
    EXPECT_TRUE(fotos()->FieldByName("FGFOTOBEM")->IsNull() == false);
    auto *fit = find<qvl::TCheckBox>("chbAjustaFoto");
    EXPECT_TRUE(fit->isChecked());
    EXPECT_TRUE(picture()->zoomToFit());
    EXPECT_EQ(picture()->Picture().size(), QSize(30, 20));

    find<qvl::TDBNavigator>("dbnNavFoto")->BtnClick(qvl::nbNext);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fit->isChecked());
    EXPECT_FALSE(picture()->zoomToFit());
    // With both zooming and shrinking off, the photo is shown at its own size.
    EXPECT_FALSE(picture()->shrinkToFit());
    EXPECT_EQ(picture()->Picture().size(), QSize(12, 34)) << "fetched when shown";
    // Moving to another photo sets the check box from the record; that must not pass for a user's
    // change, which would put the list into edit or raise the flag.
    EXPECT_EQ(fotos()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(fotos()->ChangeCount(), 0);
    EXPECT_NE(StMudaAjuste, "S");
}

TEST_F(PhotoPage, TheFitSettingIsStoredAloneWithoutAChangeSet)
{
    const QByteArray png = encoded(solid(10, 10, Qt::black), "PNG");
    addPhoto("00001", png, "S");
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    auto *fit = find<qvl::TCheckBox>("chbAjustaFoto");
    ASSERT_TRUE(fit->isChecked());
    // The press puts the list into edit, so the click that follows is recorded.
    QTest::mouseClick(fit, Qt::LeftButton, {}, QPoint(4, fit->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(fotos()->State(), qvl::DataSetState::Edit);
    EXPECT_FALSE(fit->isChecked());
    EXPECT_EQ(fotos()->FieldByName("IDAJUSFOTO")->AsString(), "N");
    ScriptedInteraction ui;
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored("SELECT IDAJUSFOTO FROM FOTOBEM").toString(), "N");
    // Saving the setting must leave the picture as it was, although both sit in the same row.
    EXPECT_EQ(stored("SELECT FGFOTOBEM FROM FOTOBEM").toByteArray(), png);
    EXPECT_TRUE(stored("SELECT CDOPERATUBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").isNull())
        << "no photo change set, so no maintenance was recorded";
    EXPECT_EQ(StMudaAjuste, "N");
}

TEST_F(PhotoPage, TheObservationIsStoredWithNoPhotoChange)
{
    addPhoto("00001", encoded(solid(10, 10, Qt::black), "PNG"), "S");
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    auto *memo = find<qvl::TDBMemo>("dbeDsObsBem");
    // The memo opens for typing only once the page is being edited, and closes again after saving.
    EXPECT_TRUE(memo->isReadOnly());
    click("sbtAlterar");
    ASSERT_FALSE(memo->isReadOnly());
    focus(memo);
    QTest::keyClicks(memo, QStringLiteral("Bem na sala 3; revis"));
    memo->insertPlainText(QStringLiteral("ão em março")); // keyClicks types ASCII only
    // Typing alone raises the flag; the save below puts it back to "N".
    EXPECT_EQ(StMudaObs, "S");
    ScriptedInteraction ui;
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // Read from the database first and from the memo afterwards, so both the storing and the
    // reloading are checked, accents included.
    EXPECT_EQ(stored("SELECT DSOBSBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(),
              "Bem na sala 3; revisão em março");
    EXPECT_EQ(StMudaObs, "N");
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(memo->Text(), "Bem na sala 3; revisão em março") << "shown again after the reload";
    EXPECT_TRUE(memo->isReadOnly());
}

// The memo puts the asset row into edit; storing the observation must not reload the lists
// before the photo chosen in the same insert has been sent.
TEST_F(PhotoPage, APhotoChosenWithAnObservationIsStoredWithIt)
{
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    auto *memo = find<qvl::TDBMemo>("dbeDsObsBem");
    const QByteArray png = encoded(solid(16, 12, Qt::darkGreen), "PNG");
    ScriptedInteraction ui;
    // Inserting a photo also opens the memo, so one save has two things to store: the text in
    // BEMATIVO and the picture in FOTOBEM.
    click("sbtIncluir");
    ASSERT_EQ(fotos()->State(), qvl::DataSetState::Insert);
    focus(memo);
    QTest::keyClicks(memo, QStringLiteral("Foto da placa"));
    ui.answerFile(file("placa.png", png));
    click("sbtAbrirFto");
    ASSERT_EQ(picture()->Picture().size(), QSize(16, 12));
    // Saves by keyboard with Ctrl+S, where the other tests use sbtGravar.
    QTest::keyClick(screen(), Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();

    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored("SELECT DSOBSBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "Foto da placa");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM FOTOBEM WHERE CDBEMATIVO = '0000000001'").toInt(), 1);
    EXPECT_EQ(stored("SELECT FGFOTOBEM FROM FOTOBEM WHERE NRSEQFOTOBEM = '00001'").toByteArray(), png);
    EXPECT_EQ(stored("SELECT CDOPERATUBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "TESTE");
    EXPECT_EQ(stMudaFoto, "N");
    EXPECT_EQ(StMudaObs, "N");
    // The page shows the stored photo and the stored observation.
    EXPECT_EQ(fotos()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(fotos()->RecordCount(), 1);
    EXPECT_EQ(fotos()->ChangeCount(), 0);
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(memo->Text(), "Foto da placa");
    EXPECT_EQ(picture()->Picture().size(), QSize(16, 12));
}

// A photo change set the server refuses after the observation went through: the photo is
// dropped (and shown as gone), the observation stays stored and the asset row browses.
TEST_F(PhotoPage, ARefusedPhotoKeepsTheObservationStored)
{
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    auto *memo = find<qvl::TDBMemo>("dbeDsObsBem");
    ScriptedInteraction ui;
    click("sbtIncluir");
    focus(memo);
    QTest::keyClicks(memo, QStringLiteral("Sem foto"));
    ui.answerFile(file("x.png", encoded(solid(4, 4, Qt::red), "PNG")));
    click("sbtAbrirFto");
    // The unsaved row already holds its number, and the insert below needs that same number to
    // collide with it.
    ASSERT_FALSE(fotos()->FieldByName("NRSEQFOTOBEM")->AsString().isEmpty());
    // Another workstation takes the number first: the insert is a duplicate key.
    addPhoto(fotos()->FieldByName("NRSEQFOTOBEM")->AsString().toLatin1().constData(),
             encoded(solid(2, 2, Qt::blue), "PNG"), "N");
    click("sbtGravar");
    // Exactly one error is shown: the photo fails, and the observation adds no message of its own.
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 1) << ui.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(stored("SELECT DSOBSBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "Sem foto");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM FOTOBEM").toInt(), 1) << "only the other workstation's photo";
    // The refused row is dropped from the dataset too, so it is not sent again with the next save.
    EXPECT_EQ(fotos()->ChangeCount(), 0);
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(StMudaObs, "N");
}

TEST_F(PhotoPage, BadFilesAreRefusedAndNothingIsStored)
{
    // A real PNG whose header declares 100,000 x 100,000 pixels (a decompression bomb).
    QByteArray bomb = encoded(solid(2, 2, Qt::red), "PNG");
    // In a PNG, 8 signature bytes, 4 of length and 4 of chunk type come first, so the width starts
    // at byte 16 and the height at byte 20, both big-endian.
    qToBigEndian<quint32>(100000, bomb.data() + 16);
    qToBigEndian<quint32>(100000, bomb.data() + 20);
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from byte 12, and stands
    // at byte 29. It is recomputed so that the file is refused for its size and not as damaged.
    qToBigEndian<quint32>(crc32(bomb.mid(12, 17)), bomb.data() + 29);
    // Each case pairs a path with a part of the message expected. The cut file ends after 20
    // bytes, so it has a width but no height; the vanished one is a path where no file was
    // written.
    const struct {
        const char *name;
        QString path;
        const char *message;
    } cases[] = {
        {"text file", file("nota.jpg", "isto não é uma imagem"), "não é uma imagem JPEG, PNG ou BMP"},
        {"bomb", file("bomba.png", bomb), "grande demais"},
        {"cut header", file("cortada.png", bomb.left(20)), "não é uma imagem legível"},
        {"vanished file", dir.filePath("sumiu.jpg"), "Não foi possível abrir o arquivo"},
    };
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    for (const auto &c : cases) {
        // A new script per case keeps the message count at one.
        ScriptedInteraction ui;
        click("sbtIncluir");
        ui.answerFile(c.path);
        click("sbtAbrirFto");
        ASSERT_EQ(ui.messages().size(), 1) << c.name;
        EXPECT_TRUE(ui.lastMessage().contains(QString::fromUtf8(c.message)))
            << c.name << ": " << ui.lastMessage().toStdString();
        EXPECT_TRUE(fotos()->FieldByName("FGFOTOBEM")->IsNull()) << c.name;
        // A refused file must not use up a number, or the stored photos would have gaps.
        EXPECT_TRUE(fotos()->FieldByName("NRSEQFOTOBEM")->AsString().isEmpty()) << c.name << ": no number taken";
        EXPECT_EQ(stMudaFoto, "N") << c.name;
        // Leaves insert mode, so the next case begins from browsing.
        click("sbtCancelar");
    }
    // Cancelling the dialog while a stored photo is edited leaves it as it was.
    const QByteArray png = encoded(solid(5, 5, Qt::white), "PNG");
    addPhoto("00001", png, "S");
    ASSERT_NO_FATAL_FAILURE(showPage("tshFormulario")); // the refresh needs rows: load the page again
    ASSERT_NO_FATAL_FAILURE(showPage("tshObservacaoFoto"));
    ASSERT_EQ(fotos()->RecordCount(), 1);
    click("sbtAlterar");
    ASSERT_EQ(fotos()->State(), qvl::DataSetState::Edit);
    ASSERT_TRUE(widget("sbtAbrirFto")->isEnabled());
    ScriptedInteraction ui;
    // An empty path stands for the file dialog being cancelled; the save that follows has nothing
    // to change and must stay silent.
    ui.answerFile(QString());
    click("sbtAbrirFto");
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored("SELECT FGFOTOBEM FROM FOTOBEM").toByteArray(), png);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM FOTOBEM").toInt(), 1);
}

} // namespace
