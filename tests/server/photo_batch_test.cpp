// Photos, observation and the automatic registration through a real qpx-server on both
// engines: photo numbers, the picture checks, what each method stores, and CadastAuto's
// per-asset rule with its summary codes.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "methods/PhotoMethods.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtEndian>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// An argument of kind "str" in the JSON of a call.
QJsonObject s(const QString &v)
{
    return {{"str", v}};
}
// An argument of kind "ref"; CadastAuto takes its last four, the PIS/COFINS codes, in this form.
QJsonObject ref(const QString &v)
{
    return {{"ref", v}};
}

// Only the header of a PNG and of a BMP, with the given dimensions: for the checks that refuse
// a picture by its header alone.
QByteArray pngHeader(quint32 w, quint32 h)
{
    // The length is given explicitly: these 8 bytes are the PNG signature, without the literal's
    // terminating zero.
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    // A whole IHDR chunk: 4 bytes of length (13), 4 of type, 13 of data and 4 of checksum make 25.
    // The checksum stays zero. With the signature this ends at byte 33, the place where a test
    // below cuts a real PNG.
    uchar ihdr[25] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    qToBigEndian(w, ihdr + 8);
    qToBigEndian(h, ihdr + 12);
    // Bit depth 8 and colour type 2, which is RGB; the remaining header bytes stay zero.
    ihdr[16] = 8;
    ihdr[17] = 2;
    b.append(reinterpret_cast<const char *>(ihdr), 25);
    return b + QByteArray(16, '\0');
}
QByteArray bmpHeader(qint32 w, qint32 h)
{
    // 14 bytes of file header and 40 of information header. The fields set below are the pixel
    // offset at 10, the header size at 14, width at 18, height at 22 and bits per pixel at 28; the
    // file size at 2 stays zero until bmp() fills it in.
    QByteArray b(54, '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(54, d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(w, d + 18);
    qToLittleEndian<qint32>(h, d + 22);
    qToLittleEndian<quint16>(24, d + 28);
    return b;
}

// Whole pictures of each accepted kind, a gradient of the given size, as a camera or an
// editor writes them.
QImage gradient(int w, int h)
{
    // Multiplying before dividing keeps the integer steps: at width 64 the last column has red 63
    // * 255 / 64 = 251, where 63 / 64 first would give 0.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(w, 1), y * 255 / std::max(h, 1), (x + y) % 256));
    return img;
}
QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // save() returns false when the format has no writer, so a missing image plugin is reported
    // here and not as an odd refusal later.
    EXPECT_TRUE(img.save(&buf, format)) << format;
    return out;
}
QByteArray png(int w, int h)
{
    return encoded(gradient(w, h), "PNG");
}
QByteArray jpeg(int w, int h)
{
    return encoded(gradient(w, h), "JPEG");
}
// Uncompressed 24 bits; a negative height stores the rows top down.
QByteArray bmp(qint32 w, qint32 h)
{
    // BMP rows are padded to a multiple of 4 bytes: width 31 needs 93 bytes and takes 96, width 32
    // needs exactly 96.
    const int stride = (w * 3 + 3) / 4 * 4;
    // The sign of the height is only the row order, so the pixel size uses its absolute value.
    QByteArray b = bmpHeader(w, h) + QByteArray(qsizetype(stride) * std::abs(h), '\x40');
    qToLittleEndian<quint32>(quint32(b.size()), reinterpret_cast<uchar *>(b.data()) + 2);
    return b;
}

// Where the frame header of a JPEG ends.
qsizetype afterFrameHeader(const QByteArray &jpg)
{
    // FF C0 marks a baseline frame. The two big-endian bytes after the marker hold the segment's
    // length and count themselves, so marker position + 2 + length is the first byte past the
    // segment. Gives -1 when there is no such marker.
    const qsizetype sof = jpg.indexOf("\xFF\xC0");
    return sof < 0 ? -1 : sof + 2 + qFromBigEndian<quint16>(jpg.constData() + sof + 2);
}
QByteArray noise(qsizetype n)
{
    // A fixed seed gives the same bytes on every run, so a failing case can be repeated.
    QRandomGenerator rnd(20240501);
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(rnd.bounded(256));
    return out;
}

// Rows carry their values by position, so photoRow must keep this order. The tests read the
// picture at index 3 and the fit at index 4 of GetFotoBem's rows as well.
const QJsonArray PhotoFields{
    QJsonObject{{"name", "CDEMPRESA"}, {"type", "string"}, {"size", 2}},
    QJsonObject{{"name", "CDBEMATIVO"}, {"type", "string"}, {"size", 10}},
    QJsonObject{{"name", "NRSEQFOTOBEM"}, {"type", "string"}, {"size", 5}},
    QJsonObject{{"name", "FGFOTOBEM"}, {"type", "blob"}},
    QJsonObject{{"name", "IDAJUSFOTO"}, {"type", "string"}, {"size", 1}},
};
QJsonArray photoRow(const QString &asset, const QString &nr, const QByteArray &picture, const QString &fit = "S")
{
    // A null picture is sent as JSON null, which stands for a picture the workstation has not
    // fetched; other bytes travel as base64.
    return {"01", asset, nr, picture.isNull() ? QJsonValue() : QJsonValue(QString::fromLatin1(picture.toBase64())),
            fit};
}

// Company 01: asset 1 free; 2 with a depreciation posting; 3 with a tax credit; 4 written
// off; patrimony codes P1 … P4 plus "10" and "9" on assets 5 and 6. Groups G1/G2, type T1,
// regime R1. ANA is logged in.
class PhotoBatchTest : public ServedTest {
protected:
    // The rows go in from parents to children, and the server starts and ANA logs in only after
    // the data is in place.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', '000001', 'Móveis'),"
            " ('01', '000002', 'Máquinas')");
        sql("INSERT INTO TIPODEPREC (CDEMPRESA, CDTIPODEPREC, NMTIPODEPREC) VALUES ('01', '000001', 'Um turno')");
        sql("INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM) VALUES ('01', '000001', 'Próprio')");
        // Two codes per asset: the photo and suspension methods take CDBEMATIVO, while
        // CadastAuto's range and the range lookups go by CDPATRIBEMATIVO. For assets 5 and 6 the
        // text order of the patrimony codes, "10" before "9", is the reverse of their numeric
        // order.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, DTBAIXATOTABEMA) VALUES "
            "('01', '0000000001', 'P1', 'Mesa', '000001', NULL), ('01', '0000000002', 'P2', 'Torno', '000001', NULL),"
            " ('01', '0000000003', 'P3', 'Prensa', '000001', NULL),"
            " ('01', '0000000004', 'P4', 'Velho', '000001', '2023-01-01 00:00:00'),"
            " ('01', '0000000005', '10', 'Dez', '000001', NULL), ('01', '0000000006', '9', 'Nove', '000001', NULL)");
        // This posting is what makes CadastAuto leave the group, type and regime of asset 2 alone.
        sql("INSERT INTO OPERDEPRECBEM (CDEMPRESA, CDBEMATIVO, IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC, "
            "DTOPERACAO) VALUES ('01', '0000000002', 'C', '2024-02-01 00:00:00', 10, 10, '2024-03-01 00:00:00')");
        sql("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('50', 'PIS')");
        // This tax row is what makes CadastAuto leave the PIS/COFINS indicators of asset 3 alone.
        sql("INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM) VALUES ('01', '0000000003', '50', 9)");
        // Fatal failures in the helpers above do not leave prepare by themselves; without this
        // check the server would start on incomplete data.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    // Empty on success, else the error text.
    QString ok(const QString &method, const QJsonArray &params)
    {
        const QJsonObject r = call(method, params);
        return r.contains("error") ? errorText(r) : QString();
    }
    // A leading "!" marks an error text, so one string can be compared with either a number or a
    // message.
    QString prx(const QString &asset)
    {
        const QJsonObject r = call("prxFotoBem", {s("01"), s(asset)});
        return r.contains("error") ? "!" + errorText(r) : r["result"].toObject()["value"].toString();
    }
    QString setFoto(const QJsonArray &changes)
    {
        return ok("SetFotoBem", {QJsonObject{{"var", QJsonObject{{"fields", PhotoFields}, {"changes", changes}}}}});
    }
    // On an error the EXPECT records the text and the missing keys read as an empty array, so the
    // caller goes on with no rows.
    QJsonArray rows(const QString &method, const QJsonArray &params)
    {
        const QJsonObject r = call(method, params);
        EXPECT_FALSE(r.contains("error")) << errorText(r).toStdString();
        return r["result"].toObject()["value"].toObject()["rows"].toArray();
    }
    QByteArray storedPicture(const QString &asset, const QString &nr)
    {
        // Read from the database and not through the server, so a test sees the bytes as stored.
        return value("SELECT FGFOTOBEM FROM FOTOBEM WHERE CDBEMATIVO = ? AND NRSEQFOTOBEM = ?", {asset, nr})
            .toByteArray();
    }
    // Arguments in order: group, type, regime, company, first and last patrimony code, then the
    // four PIS/COFINS codes. QStringList::value gives an empty text past the end, so a case may
    // leave out trailing ones. Returns the summary code from the first cell of the first row, or
    // "!" and the error text.
    QString cadastAuto(const QStringList &args)
    {
        QJsonArray params;
        for (int i = 0; i < 10; ++i)
            params.append(i < 6 ? s(args.value(i)) : ref(args.value(i)));
        const QJsonObject r = call("CadastAuto", params);
        if (r.contains("error"))
            return "!" + errorText(r);
        return r["result"].toObject()["value"].toObject()["rows"].toArray().at(0).toArray().at(0).toString();
    }
    QString column(const QString &asset, const QString &col)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement; pass
        // literals only. NULL reads back as an empty text, the same as a stored empty one.
        return value("SELECT " + col + " FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDBEMATIVO = ?", {asset}).toString();
    }
};

TEST(PictureCheck, AcceptsTheThreeFormatsAndRefusesTheRest)
{
    // An empty error means the picture must be accepted. The first 20 bytes of a PNG end after the
    // width, before the height, so that case counts as no image at all. The dimension cases hold a
    // header only: 60000 x 60000 is 3.6 billion pixels, and 19000 x 19000 is 361 million, refused
    // although each side is far shorter.
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 limit;
        const char *error;
    } cases[] = {
        {"png", png(640, 480), 1 << 20, ""},
        {"jpeg", jpeg(800, 600), 1 << 20, ""},
        {"bmp", bmp(32, -32), 1 << 20, ""},
        {"bmp bottom up", bmp(31, 7), 1 << 20, ""},
        {"text", QByteArray("just some text, no picture at all"), 1 << 20, "não é uma imagem"},
        {"empty", QByteArray(), 1 << 20, "não é uma imagem"},
        {"truncated png", png(10, 10).left(20), 1 << 20, "não é uma imagem"},
        {"jpeg without frame", QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6), 1 << 20, "não é uma imagem"},
        {"over the limit", png(10, 10), 20, "limite"},
        {"zero width", pngHeader(0, 10), 1 << 20, "dimensões"},
        {"bomb", pngHeader(60000, 60000), 1 << 20, "dimensões"},
        {"too many pixels", bmpHeader(19000, 19000), 1 << 20, "dimensões"},
        // Headers that promise a picture the rest does not hold.
        {"jpeg cut after its frame header", jpeg(64, 48).left(afterFrameHeader(jpeg(64, 48))), 1 << 20,
         "cortado ou corrompido"},
        {"jpeg header then random bytes", jpeg(64, 48).left(afterFrameHeader(jpeg(64, 48))) + noise(4000), 1 << 20,
         "cortado ou corrompido"},
        {"half a jpeg", jpeg(64, 48).left(jpeg(64, 48).size() / 2), 1 << 20, "cortado ou corrompido"},
        {"png header then random bytes", png(64, 48).left(33) + noise(4000), 1 << 20, "cortado ou corrompido"},
        {"half a png", png(64, 48).left(png(64, 48).size() / 2), 1 << 20, "cortado ou corrompido"},
        {"half a bmp", bmp(64, 48).left(bmp(64, 48).size() / 2), 1 << 20, "cortado ou corrompido"},
        {"bmp header alone", bmpHeader(16, 16), 1 << 20, "cortado ou corrompido"},
    };
    for (const auto &c : cases) {
        const QString why = methods::checkPicture(c.bytes, c.limit);
        // Tests the first character: "" is an accepted picture, anything else a fragment the
        // refusal must contain.
        if (*c.error)
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.error))) << c.name << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
    }
}

TEST_P(PhotoBatchTest, PhotoNumbersAreReservedPerAssetAndNeverTwice)
{
    // No photo is stored between these two calls, yet the second gets the next number: asking is
    // what reserves it.
    EXPECT_EQ(prx("0000000001"), "00001");
    EXPECT_EQ(prx("0000000001"), "00002");
    EXPECT_EQ(prx("0000000003"), "00001") << "each asset numbers its own photos";
    // A photo stored by other means is skipped.
    sql("INSERT INTO FOTOBEM (CDEMPRESA, CDBEMATIVO, NRSEQFOTOBEM, IDAJUSFOTO) VALUES ('01', '0000000001', '00003', 'S')");
    // 00001 and 00002 were handed out and 00003 was inserted directly, so the next free number is
    // 00004.
    EXPECT_EQ(prx("0000000001"), "00004");
    EXPECT_EQ(prx("0000000099"), "!Bem 0000000099 não cadastrado.");
    EXPECT_TRUE(prx("0000000004").contains("baixado"));

    // Two processes asking at once never get the same number.
    ServerProcess second;
    // A second server process beside the fixture's own. The token from the first login is sent to
    // both.
    ASSERT_NO_FATAL_FAILURE(startServer(second));
    // Each thread appends to its own list and the lists are read after both joins, so no lock is
    // needed.
    QStringList got[2];
    auto ask = [&](const ServerProcess *server, QStringList *out) {
        for (int i = 0; i < 15; ++i)
            out->append(resultValue(call("prxFotoBem", {s("01"), s("0000000005")}, m_token, server)).toString());
    };
    std::thread a(ask, &m_server, &got[0]), b(ask, &second, &got[1]);
    a.join();
    b.join();
    QStringList all = got[0] + got[1];
    all.removeDuplicates();
    // Two threads with 15 calls each: a number given twice would leave fewer than 30 after the
    // duplicates are removed.
    EXPECT_EQ(all.size(), 30) << all.join(',').toStdString();
    // One blank answer would still count as distinct, 29 numbers and a blank making 30, so it is
    // excluded separately.
    EXPECT_FALSE(all.contains(QString()));
}

TEST_P(PhotoBatchTest, PhotosAreStoredReadBackAndOnlyTheFirstPictureTravelsWithTheList)
{
    const QByteArray first = png(64, 48), second = jpeg(20, 10);
    // Elements of a braced list are evaluated from left to right, so the first photo gets 00001
    // and the second 00002.
    ASSERT_EQ(setFoto({QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", prx("0000000001"), first)}},
                       QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", prx("0000000001"), second, "N")}}}),
              "");
    // Compared byte for byte: the picture is stored as it was sent, not encoded again.
    EXPECT_EQ(storedPicture("0000000001", "00001"), first);
    EXPECT_EQ(storedPicture("0000000001", "00002"), second);

    const QJsonArray list = rows("GetFotoBem", {s("01"), s("0000000001")});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(QByteArray::fromBase64(list[0].toArray()[3].toString().toLatin1()), first);
    EXPECT_TRUE(list[1].toArray()[3].isNull()) << "the second picture is fetched when it is shown";
    EXPECT_EQ(list[1].toArray()[4].toString(), "N");
    const QJsonArray one = rows("GetImagemFotoBem", {s("01"), s("0000000001"), s("00002")});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(one[0].toArray()[1].toString().toLatin1()), second);

    // Deleting a photo whose picture the workstation never fetched.
    EXPECT_EQ(setFoto({QJsonObject{{"op", "delete"}, {"old", photoRow("0000000001", "00002", QByteArray(), "N")}}}),
              "");
    // The old row carried a null picture while the table held a JPEG, and the delete still had to
    // find its photo.
    EXPECT_EQ(value("SELECT COUNT(*) FROM FOTOBEM").toInt(), 1);
    // Replacing a picture never fetched: the new one is stored.
    const QByteArray third = bmp(4, 4);
    // The old row again says null where a PNG is stored. If the picture took part in matching the
    // old row, this update would be refused as a conflict.
    EXPECT_EQ(setFoto({QJsonObject{{"op", "update"},
                                   {"old", photoRow("0000000001", "00001", QByteArray())},
                                   {"new", photoRow("0000000001", "00001", third)}}}),
              "");
    EXPECT_EQ(storedPicture("0000000001", "00001"), third);
}

TEST_P(PhotoBatchTest, HostilePicturesAndLockedAssetsAreRefusedWithNothingStored)
{
    // Reserved once and used in all the cases for asset 1, which works because none of them may
    // store a photo.
    const QString nr = prx("0000000001");
    // The last case puts a valid picture before a refused one in the same change set, so the first
    // insert must be undone with the second.
    const struct {
        const char *name;
        QJsonArray changes;
        const char *error;
    } cases[] = {
        {"not an image",
         {QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", nr, "MZ\x90\x00 executable")}}},
         "não é uma imagem"},
        {"decompression bomb",
         {QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", nr, pngHeader(100000, 100000))}}},
         "dimensões"},
        {"no picture", {QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", nr, QByteArray())}}}, "imagem"},
        {"half a jpeg",
         {QJsonObject{{"op", "insert"},
                      {"new", photoRow("0000000001", nr, jpeg(64, 48).left(jpeg(64, 48).size() / 2))}}},
         "cortado ou corrompido"},
        {"written-off asset",
         {QJsonObject{{"op", "insert"}, {"new", photoRow("0000000004", "00001", png(2, 2))}}},
         "baixado"},
        {"good then bad",
         {QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", nr, png(2, 2))}},
          QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", "00099", QByteArray("GIF89a"))}}},
         "não é uma imagem"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(setFoto(c.changes).contains(QString::fromUtf8(c.error))) << c.name;
    EXPECT_EQ(value("SELECT COUNT(*) FROM FOTOBEM").toInt(), 0) << "nothing half-stored";

    // The size limit is the server's setting.
    ServerProcess small;
    ASSERT_NO_FATAL_FAILURE(startServer(small, 2, {"--max-foto", "1"}));
    // A real PNG followed by 2048 filler bytes is over 1 KiB whatever the PNG itself takes, and
    // its start is a valid picture, so the size is the reason for the refusal.
    QByteArray big = png(100, 100) + QByteArray(2048, 'x');
    const QJsonObject r =
        call("SetFotoBem",
             {QJsonObject{
                 {"var", QJsonObject{{"fields", PhotoFields},
                                     {"changes", QJsonArray{QJsonObject{{"op", "insert"},
                                                                        {"new", photoRow("0000000001", nr, big)}}}}}}}},
             m_token, &small);
    EXPECT_TRUE(errorText(r).contains("limite é de 1 KiB")) << QJsonDocument(r).toJson().toStdString();
}

TEST_P(PhotoBatchTest, FitObservationAndMaintenanceAreStoredAlone)
{
    ASSERT_EQ(setFoto({QJsonObject{{"op", "insert"}, {"new", photoRow("0000000001", prx("0000000001"), png(3, 3))}}}),
              "");
    // Arguments: the new fit, company, asset and photo number.
    EXPECT_EQ(ok("Atualiza_Ajuste", {s("N"), s("01"), s("0000000001"), s("00001")}), "");
    EXPECT_EQ(value("SELECT IDAJUSFOTO FROM FOTOBEM WHERE NRSEQFOTOBEM = '00001'").toString(), "N");
    EXPECT_EQ(storedPicture("0000000001", "00001"), png(3, 3)) << "the picture is untouched";
    EXPECT_TRUE(ok("Atualiza_Ajuste", {s("X"), s("01"), s("0000000001"), s("00001")}).contains("\"S\" ou \"N\""));
    // The fit is valid here; photo 00009 does not exist, and updating no row must be reported as
    // an error.
    EXPECT_TRUE(ok("Atualiza_Ajuste", {s("S"), s("01"), s("0000000001"), s("00009")}).contains("não cadastrada"));

    // Quotes, semicolons and accents must come back unchanged, as they would not if the text were
    // pasted into a statement.
    const QString text = QString("Observação com acentos; ' aspas \" e ponto e vírgula;").repeated(2);
    EXPECT_EQ(ok("Inclui_Obs", {s(text), s("01"), s("0000000001")}), "");
    EXPECT_EQ(column("0000000001", "DSOBSBEMATIVO"), text);
    // Inclui_Obs receives no operator, so the name stored with the change is that of the session.
    EXPECT_EQ(column("0000000001", "CDOPERATUBEM"), "ANA");
    // One character over the limit of 2000; the check after it shows the earlier text was kept,
    // neither replaced nor cut.
    EXPECT_TRUE(ok("Inclui_Obs", {s(QString(2001, 'x')), s("01"), s("0000000001")}).contains("2000"));
    EXPECT_EQ(column("0000000001", "DSOBSBEMATIVO"), text);
    EXPECT_TRUE(ok("Inclui_Obs", {s("x"), s("01"), s("0000000004")}).contains("baixado"));

    // Inclui_Obs has already written ANA to this asset. Without the reset, the check after
    // Manut_Foto would pass even if that call stored nothing.
    sql("UPDATE BEMATIVO SET DTULTATU = NULL, CDOPERATUBEM = NULL WHERE CDBEMATIVO = '0000000001'");
    // Manut_Foto does take an operator, but it must be the one logged in: RUI is refused in ANA's
    // session and the column stays empty.
    EXPECT_TRUE(ok("Manut_Foto", {s("RUI"), s("01"), s("0000000001")}).contains("não é o operador da sessão"));
    EXPECT_EQ(column("0000000001", "CDOPERATUBEM"), "");
    EXPECT_EQ(ok("Manut_Foto", {s("ANA"), s("01"), s("0000000001")}), "");
    EXPECT_EQ(column("0000000001", "CDOPERATUBEM"), "ANA");
    EXPECT_FALSE(column("0000000001", "DTULTATU").isEmpty());
}

TEST_P(PhotoBatchTest, RangeLookupsCompareCodesByCharacter)
{
    const QJsonArray all = rows("FiltrSeqCadAuto", {s("01")});
    QStringList codes;
    for (const QJsonValue &r : all)
        codes << r.toArray()[0].toString();
    // As text "10" comes before "9", since '1' is less than '9', and digits come before letters.
    // The written-off P4 is listed too.
    EXPECT_EQ(codes, QStringList({"10", "9", "P1", "P2", "P3", "P4"}));
    EXPECT_EQ(rows("Vd_BemCadAuto", {s("01"), s("P2")}).at(0).toArray()[1].toString(), "Torno");
    EXPECT_TRUE(rows("Vd_BemCadAuto", {s("01"), s("P9")}).isEmpty());
    // P2 exists in company 01 only, so the same code asked for in company 02 finds nothing.
    EXPECT_TRUE(rows("Vd_BemCadAuto", {s("02"), s("P2")}).isEmpty());
}

TEST_P(PhotoBatchTest, CadastAutoAppliesTheRuleAssetByAssetWithItsSummaryCode)
{
    // Group over P1..P3: P2 has a posting and keeps its group.
    EXPECT_EQ(cadastAuto({"000002", "", "", "01", "P1", "P3"}), "02");
    // P1 and P3 move to the new group while P2 keeps the old one, hence the mixed answer "02".
    EXPECT_EQ(column("0000000001", "CDGRUPOBEM"), "000002");
    EXPECT_EQ(column("0000000002", "CDGRUPOBEM"), "000001");
    EXPECT_EQ(column("0000000003", "CDGRUPOBEM"), "000002");
    EXPECT_EQ(column("0000000001", "CDOPERATUBEM"), "ANA");

    // Answers: "01" when all assets took all that was asked, "02" when something was kept, "03"
    // when nothing could change, "04" when the range holds no asset. The cases run in order on the
    // same rows, and the column checks after the loop rest on what the successful ones left
    // behind. The range follows text order, so 9 to 10 is inverted and 10 to 9 covers assets 5 and
    // 6.
    const struct {
        const char *name;
        QStringList args;
        const char *answer;
    } cases[] = {
        {"every asset takes every change", {"", "000001", "000001", "01", "P1", "P1"}, "01"},
        {"PIS/COFINS alone; P3 has a credit", {"", "", "", "01", "P1", "P3", "10", "01", "02", "03"}, "02"},
        {"none may change", {"000001", "", "", "01", "P2", "P2"}, "03"},
        {"credit kept, nothing else asked", {"", "", "", "01", "P3", "P3", "99"}, "03"},
        {"written off keeps everything", {"000002", "", "", "01", "P4", "P4"}, "03"},
        {"9 to 10 is inverted", {"000001", "", "", "01", "9", "10"}, "!Sequencial final não pode ser menor"},
        {"10 to 9 passes", {"000002", "", "", "01", "10", "9"}, "01"},
        {"nothing chosen", {"", "", "", "01", "P1", "P3"}, "!Nenhuma opção foi marcada"},
        {"group not registered", {"000009", "", "", "01", "P1", "P3"}, "!Grupo de bem não cadastrado."},
        {"type not registered", {"", "000009", "", "01", "P1", "P3"}, "!Tipo de depreciação não cadastrado."},
        {"regime not registered", {"", "", "000009", "01", "P1", "P3"}, "!Regime não Cadastrado."},
        {"code outside its domain",
         {"", "", "", "01", "P1", "P3", "12", "01", "01"},
         "!Código de PIS/COFINS inválido."},
        {"type 10 without installments", {"", "", "", "01", "P1", "P3", "10", "01", "01"}, "!Nr. de Parcelas"},
        {"identifier without type", {"", "", "", "01", "P1", "P3", "", "01"}, "!Tipo de Apropriaçao"},
        {"empty range end", {"000001", "", "", "01", "P1", ""}, "!Sequencial Final deve ser informado."},
        {"no asset in range", {"000001", "", "", "01", "Q1", "Q9"}, "04"},
    };
    for (const auto &c : cases) {
        const QString got = cadastAuto(c.args);
        // A prefix is enough: the codes are whole answers, and of an error only the beginning is
        // given.
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.answer))) << c.name << ": " << got.toStdString();
    }
    // Still the values of the second case: the later calls on P1 are refused or find nothing to
    // change.
    EXPECT_EQ(column("0000000001", "IDTPAPROPPISCOF"), "10");
    EXPECT_EQ(column("0000000001", "IDNRPARCPISCOF"), "03");
    EXPECT_EQ(column("0000000003", "IDTPAPROPPISCOF"), "") << "an asset with a credit keeps its indicators";
    // Inside a requested range, but written off, so its seeded group remains.
    EXPECT_EQ(column("0000000004", "CDGRUPOBEM"), "000001");
    // Both assets took group 000002 from the 10 to 9 case; the inverted range before it, which
    // asked for 000001, changed neither.
    EXPECT_EQ(column("0000000005", "CDGRUPOBEM"), "000002");
    EXPECT_EQ(column("0000000006", "CDGRUPOBEM"), "000002");

    // Type 99 alone clears the other three; type 09 drops installments.
    EXPECT_EQ(cadastAuto({"", "", "", "01", "P1", "P1", "99", "", "", ""}), "01");
    EXPECT_EQ(column("0000000001", "IDTPAPROPPISCOF"), "99");
    // The identifier was 01 from the table above; it was not merely empty from the start.
    EXPECT_EQ(column("0000000001", "IDIDENTBEMPISCOF"), "");
    EXPECT_EQ(cadastAuto({"", "", "", "01", "P1", "P1", "09", "02", "01", ""}), "01");
    EXPECT_EQ(column("0000000001", "IDIDENTBEMPISCOF"), "02");
    EXPECT_EQ(column("0000000001", "IDNRPARCPISCOF"), "");
}

TEST_P(PhotoBatchTest, TheSuspensionBatchTestPassesOverConflictingSameStartAndWrittenOffAssets)
{
    sql("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO) VALUES "
        "('01', '0000000001', '2024-01-01T00:00:00', '2024-03-10T00:00:00'),"
        " ('01', '0000000002', '2024-03-01T00:00:00', '2024-03-02T00:00:00'),"
        " ('01', '0000000003', '2023-01-01T00:00:00', '2023-12-31T00:00:00')");
    // Returns the codes of the assets that cannot take a suspension from 1 March to 30 April 2024.
    // The assets go in as one text joined by underscores.
    auto skipped = [&](const QString &assets) {
        const QJsonArray r = rows("VdSuspensaoLote", {s("01"), QJsonObject{{"date", "2024-03-01T00:00:00"}},
                                                      QJsonObject{{"date", "2024-04-30T00:00:00"}}, s(assets)});
        QStringList out;
        for (const QJsonValue &row : r)
            out << row.toArray()[0].toString();
        return out;
    };
    // 1 overlaps, 2 starts on the same day, 3 ends before, 4 is written off, 5 is free.
    EXPECT_EQ(skipped("0000000001_0000000002_0000000003_0000000004_0000000005"),
              QStringList({"0000000001", "0000000002", "0000000004"}));
    // Two free assets give an empty list, as does the empty selection below; SetSuspensaoLote, by
    // contrast, refuses an empty one.
    EXPECT_EQ(skipped("0000000003_0000000005"), QStringList());
    EXPECT_EQ(skipped(""), QStringList());
}

// The suspension batch's set operation: each selected asset answered, the passing ones
// stored with the period and motive, nothing stored on a refusal, one winner of two racers.
class SuspensionBatchSet : public PhotoBatchTest {
protected:
    void prepare() override
    {
        PhotoBatchTest::prepare();
        // A fatal failure inside the base's prepare returns only from there, so it is checked
        // again before more rows are added.
        if (HasFatalFailure())
            return;
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('F001', '01', 'Matriz'), ('F002', '01', 'Sul')");
        // Must run before the next statement: it puts all assets in F001, and asset 5 is then
        // moved to F002 and group 000002, where it is alone.
        sql("UPDATE BEMATIVO SET CDFILIAL = 'F001'");
        sql("UPDATE BEMATIVO SET CDGRUPOBEM = '000002', CDFILIAL = 'F002' WHERE CDBEMATIVO = '0000000005'");
        // These periods end on 10 March 2024 at the latest, which lets stored() tell them from the
        // batch's own rows, ending 30 April.
        sql("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO) VALUES "
            "('01', '0000000001', '2024-01-01T00:00:00', '2024-03-10T00:00:00'),"
            " ('01', '0000000002', '2024-03-01T00:00:00', '2024-03-02T00:00:00'),"
            " ('01', '0000000003', '2023-01-01T00:00:00', '2023-12-31T00:00:00')");
    }
    QJsonArray batchParams(const QString &groups, const QString &branches, const QString &assets,
                           const QString &start = "2024-03-01T00:00:00", const QString &end = "2024-04-30T00:00:00",
                           const QString &motive = "Reforma")
    {
        // The positions matter: the refusal test replaces index 4, the start date. "T" as groups,
        // branches or assets selects all of them.
        return {s("01"),  s(groups), s(branches), s(assets), QJsonObject{{"date", start}}, QJsonObject{{"date", end}},
                s(motive)};
    }
    // "patrimony code:S|N" per answered asset, or "!error".
    QStringList batch(const QJsonArray &params)
    {
        const QJsonObject r = call("SetSuspensaoLote", params);
        if (r.contains("error"))
            return {"!" + errorText(r)};
        QStringList out;
        // Column 1 is the patrimony code and column 3 the S or N; column 4, read directly by one
        // test, is the reason for an N.
        for (const QJsonValue &row : r["result"].toObject()["value"].toObject()["rows"].toArray())
            out << row.toArray()[1].toString() + ":" + row.toArray()[3].toString();
        return out;
    }
    QStringList stored()
    {
        QStringList out;
        QSqlQuery q(m_db);
        // The end date after 1 April leaves out the three seeded suspensions, so the list holds
        // what the batches stored. It names assets by CDBEMATIVO, unlike batch(), which gives
        // patrimony codes.
        q.exec("SELECT CDBEMATIVO, DSMOTISUSPATIVO FROM SUSPBEMATIVO WHERE DTFINSUSPATIVO > '2024-04-01'"
               " ORDER BY CDBEMATIVO");
        while (q.next())
            out << q.value(0).toString() + ":" + q.value(1).toString();
        return out;
    }
};

TEST_P(SuspensionBatchSet, EverySelectedAssetIsAnsweredAndThePassingOnesStored)
{
    // 1 overlaps, 2 starts on the same day, 4 is written off; 3, 5 and 6 pass.
    EXPECT_EQ(batch(batchParams("T", "T", "T")), QStringList({"10:S", "9:S", "P1:N", "P2:N", "P3:S", "P4:N"}));
    // The order differs from the answers: there the patrimony code sorts, so "10" (asset 5) comes
    // first; here the asset code does.
    EXPECT_EQ(stored(), QStringList({"0000000003:Reforma", "0000000005:Reforma", "0000000006:Reforma"}));
    // Only assets 1 and 4, which the first batch had refused, to read the reason given for each.
    const QJsonObject again = call("SetSuspensaoLote", batchParams("T", "T", "0000000001_0000000004"));
    const QJsonArray rows = again["result"].toObject()["value"].toObject()["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray()[4].toString(), "Já possui suspensão no período.");
    EXPECT_EQ(rows[1].toArray()[4].toString(), "Bem baixado.");
}

TEST_P(SuspensionBatchSet, TheSelectionFollowsGroupsBranchesAndListsByWholeCodes)
{
    // Group "00000" is a part of both 000001 and 000002 and must select neither. Of the listed
    // assets 5 and 6, only 6 is in group 000001, so the answer is its patrimony code 9.
    const struct {
        const char *name, *groups, *branches, *assets;
        QStringList answered;
    } cases[] = {
        {"one group", "000002", "T", "T", {"10:S"}},
        {"one branch", "T", "F001", "T", {"9:S", "P1:N", "P2:N", "P3:S", "P4:N"}},
        {"listed assets outside the group are passed over", "000001", "T", "0000000005_0000000006", {"9:S"}},
        {"a code is matched whole, never as a part", "00000", "T", "T", {}},
        {"empty groups and branches stand for all", "", "", "0000000003", {"P3:S"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before stored. Otherwise asset 6, suspended by the branch case,
        // would overlap itself in the next one and answer N instead of S.
        sql("DELETE FROM SUSPBEMATIVO WHERE DTFINSUSPATIVO > '2024-04-01'");
        EXPECT_EQ(batch(batchParams(c.groups, c.branches, c.assets)), c.answered);
        // As many new rows as there are S answers, so an S without a row, or a row behind an N, is
        // noticed.
        EXPECT_EQ(stored().size(), c.answered.filter(":S").size());
    }
}

TEST_P(SuspensionBatchSet, ARefusedBatchStoresNothing)
{
    // The limits are tested right at their edge: an end equal to the start is refused, and 4001
    // characters are one too many.
    const struct {
        const char *name;
        QJsonArray params;
        const char *error;
    } cases[] = {
        {"end not after start", batchParams("T", "T", "T", "2024-03-01T00:00:00", "2024-03-01T00:00:00"),
         "Data final deve ser maior"},
        {"no start", batchParams("T", "T", "T", QString(), "2024-03-01T00:00:00"), "Data inicial deve ser informada."},
        {"motive too long",
         batchParams("T", "T", "T", "2024-03-01T00:00:00", "2024-04-30T00:00:00", QString(4001, 'x')),
         "no máximo 4000"},
        {"no asset listed", batchParams("T", "T", ""), "Bem deve ser informado."},
    };
    // A copy, not a reference, because one case changes its parameters below.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // batchParams turns a null QString into an empty JSON string; this case needs a real JSON
        // null as the date, so it is put in here.
        if (QString(c.name) == "no start")
            c.params[4] = QJsonObject{{"date", QJsonValue()}};
        const QStringList got = batch(c.params);
        // An error comes back from batch() as a single entry. The ASSERT also guards the access to
        // got[0] below.
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].startsWith("!") && got[0].contains(QString::fromUtf8(c.error))) << got[0].toStdString();
        EXPECT_TRUE(stored().isEmpty());
    }
}

TEST_P(SuspensionBatchSet, OfTwoRacingBatchesOneStoresAndTheOtherKeepsEveryAsset)
{
    QStringList answers[2];
    std::vector<std::thread> racers;
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread writes its own element of answers, and both are read after the joins.
    for (int i = 0; i < 2; ++i)
        racers.emplace_back([&, i] { answers[i] = batch(batchParams("T", "T", "T")); });
    for (std::thread &t : racers)
        t.join();
    const QStringList won{"10:S", "9:S", "P1:N", "P2:N", "P3:S", "P4:N"};
    const QStringList lost{"10:N", "9:N", "P1:N", "P2:N", "P3:N", "P4:N"};
    // Either batch may win, but it must win whole: if one took asset 5 and the other asset 6,
    // neither combination would match. The loser sees the winner's rows as overlaps and answers N
    // throughout.
    EXPECT_TRUE((answers[0] == won && answers[1] == lost) || (answers[0] == lost && answers[1] == won))
        << answers[0].join(" ").toStdString() << " / " << answers[1].join(" ").toStdString();
    EXPECT_EQ(stored(), QStringList({"0000000003:Reforma", "0000000005:Reforma", "0000000006:Reforma"}));
}

TEST_P(PhotoBatchTest, CadastAutoAnswersEachAssetOfTheRangeWithWhatItKept)
{
    // Asks for a group and the four indicators together, so P2 and P3 are each barred from a
    // different half of the request.
    const QJsonObject r = call("CadastAuto", {s("000002"), s(""), s(""), s("01"), s("P1"), s("P4"), ref("10"),
                                              ref("01"), ref("02"), ref("03")});
    ASSERT_FALSE(r.contains("error")) << errorText(r).toStdString();
    QStringList got;
    for (const QJsonValue &row : r["result"].toObject()["value"].toObject()["rows"].toArray()) {
        const QJsonArray a = row.toArray();
        // Columns used: 0 the summary code, repeated in each row, 2 the patrimony code, 4 the S or
        // N, 5 what was kept and why. An S with a text means the asset took just a part of the
        // request.
        got << a[0].toString() + " " + a[2].toString() + ":" + a[4].toString() + " " + a[5].toString();
    }
    EXPECT_EQ(got, QStringList({"02 P1:S ", "02 P2:S Possui depreciação: grupo, tipo e regime mantidos.",
                                "02 P3:S Possui impostos: PIS/COFINS mantido.", "02 P4:N Bem baixado."}));
    EXPECT_EQ(column("0000000002", "IDTPAPROPPISCOF"), "10") << "P2 took the indicators it was free to take";
}

// TEST_P bodies run only for an instantiated suite. SuspensionBatchSet inherits the fixture from
// PhotoBatchTest but not its tests, so both need a line here.
QPX_BACKENDS(SuspensionBatchSet);
QPX_BACKENDS(PhotoBatchTest);

} // namespace

// The client's change set sends a long value repeated down a batch once; the server's reader
// takes it back for every row, and refuses a reference that points nowhere.
#include "qvl/data/PacketCodec.h"
#include "store/ChangeSetApplier.h"

namespace {

TEST(ChangeSetRepeats, ALongValueRepeatedDownABatchTravelsOnce)
{
    qvl::ChangeSet cs;
    cs.fields = {{"CDBEMATIVO", qvl::FieldType::String, 10}, {"DSMOTISUSPATIVO", qvl::FieldType::String, 4000}};
    // 27 characters repeated 140 times make 3780, which is under the field's size of 4000.
    const QString motive = QString("Parada para reforma geral; ").repeated(140).left(4000);
    const int rows = 20000;
    // Row 7 has a different, short value, so the repeated motive is interrupted and has to be
    // taken up again from row 8.
    for (int i = 0; i < rows; ++i)
        cs.changes.append({qvl::ChangeSet::Op::Insert,
                           {},
                           {QString::number(i).rightJustified(10, '0'), i == 7 ? QString("curto") : motive}});
    const QByteArray json = qvl::encodeChangeSet(cs);
    // Allows 60 bytes a row, 1.2 million in all; sending the 3780 characters in each of the 20000
    // rows would take over 75 million.
    EXPECT_LT(json.size(), rows * 60) << "the motive is not repeated";
    // The motive is plain ASCII, one byte per character, so the JSON must be longer than one full
    // copy of it.
    EXPECT_GT(json.size(), motive.size());

    store::ChangeSet server;
    QString error;
    ASSERT_TRUE(store::ChangeSet::decode(QJsonDocument::fromJson(json).object(), &server, &error))
        << error.toStdString();
    ASSERT_EQ(server.changes.size(), rows);
    // The first and last rows, and those around the interruption at row 7, where a reference
    // resolved to the wrong row would show.
    for (int i : {0, 6, 7, 8, rows - 1})
        EXPECT_EQ(server.changes[i].newValues[1].toString(), i == 7 ? QString("curto") : motive) << i;
    EXPECT_EQ(server.changes[rows - 1].newValues[0].toString(), "0000019999");

    qvl::ChangeSet client;
    // The client's own reader must resolve the references as well, not just the server's.
    ASSERT_TRUE(qvl::decodeChangeSet(json, &client, &error)) << error.toStdString();
    ASSERT_EQ(client.changes.size(), rows);
    EXPECT_EQ(client.changes[rows - 1].newValues[1].toString(), motive);

    // Three references without a value behind them: 0 in the very first change, 5 when just one
    // change came before, and a delete's old value pointing at an insert, which has only new
    // values.
    const char *bad[] = {
        R"({"fields":[{"name":"A","type":"string","size":9}],"changes":[{"op":"insert","new":[{"=":0}]}]})",
        R"({"fields":[{"name":"A","type":"string","size":9}],"changes":[{"op":"insert","new":["x"]},{"op":"insert","new":[{"=":5}]}]})",
        R"({"fields":[{"name":"A","type":"string","size":9}],"changes":[{"op":"insert","new":["x"]},{"op":"delete","old":[{"=":0}]}]})",
    };
    // Both readers must refuse the whole change set rather than go on with a missing value.
    for (const char *b : bad) {
        store::ChangeSet out;
        EXPECT_FALSE(store::ChangeSet::decode(QJsonDocument::fromJson(b).object(), &out, &error)) << b;
        qvl::ChangeSet outClient;
        EXPECT_FALSE(qvl::decodeChangeSet(b, &outClient, &error)) << b;
    }
}

} // namespace
