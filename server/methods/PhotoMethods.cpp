/*
 * Serves the calls that list, fetch, number, store and adjust an asset's photos and that set its
 * observation. The writing calls first refuse an asset that is missing or written off, and work
 * inside a write transaction. prxFotoBem only reserves a number; the photo row itself is stored by
 * setFotoBem, which hands its change set to the shared engine with PhotoSetRules as the check run
 * on each change. The other writes build a RowHistory before they touch the row and call record()
 * afterwards. The picture size limit is the one piece of changeable state shared between calls.
 */
#include "methods/PhotoMethods.h"
#include "methods/Helpers.h"
#include "methods/PictureDecode.h"
#include "methods/RowHistory.h"
#include "store/ChangeSetApplier.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/Methods.h"
#include <QDebug>
#include <QtEndian>
#include <atomic>

// The photographs of an asset and its observation. Pictures come from files the user chose:
// they are checked (format, size, dimensions) before they are stored, so that no workstation
// is handed something it cannot show.

namespace qpx::methods {

using rpc::MethodError;
using store::ChangeSet;

namespace {

// In bytes. Atomic, so setPhotoLimit can change it while other threads check pictures;
// checkNewPicture reads it anew for each picture, so a new limit counts from the next one.
std::atomic<qint64> g_photoLimit{DefaultPhotoLimit};

// Numbers are kept as zero-padded text so that text order equals numeric order: "00002" sorts
// before "00010". The MIN and ORDER BY in getFotoBem depend on this.
constexpr int PhotoNumberWidth = 5;
// The largest number that fits PhotoNumberWidth; 100000 would need a sixth character.
constexpr qint64 LastPhotoNumber = 99999;
// Compared with QString::size(), so it counts UTF-16 units; a character outside the basic plane,
// such as an emoji, takes two.
constexpr int ObservationLimit = 2000;
// A picture this large in pixels would take a workstation hundreds of megabytes to show.
constexpr qint64 MaxPixels = 40LL * 1000 * 1000;
// Needed beside MaxPixels for long, thin pictures: 30000 x 100 is only 3,000,000 pixels, yet it is
// refused for its side.
constexpr int MaxSide = 20000;

// Trims before testing, so an argument of blanks counts as missing. The callers use it before they
// open a transaction, so a throw here leaves nothing to undo.
QString requiredArg(const rpc::CallContext &ctx, int i, const QString &message)
{
    const QString v = ctx.str(i).trimmed();
    if (v.isEmpty())
        throw MethodError(message);
    return v;
}
QString companyArg(const rpc::CallContext &ctx, int i)
{
    return requiredArg(ctx, i, texts::asset("EMP_N_CAD"));
}
QString assetArg(const rpc::CallContext &ctx, int i)
{
    return requiredArg(ctx, i, texts::filter("BEM_N_INF"));
}

// Callers append their own binds after these two. Keep the order: atualizaAjuste takes the first
// three binds of its list as the photo's key.
store::Binds assetBinds(const QString &company, const QString &asset)
{
    return {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDBEMATIVO"), asset}};
}

// Refuses an asset that does not exist or is written off: its photos and observation are
// read-only, as on the screen.
void requireChangeableAsset(rpc::CallContext &ctx, const QString &company, const QString &asset)
{
    QSqlQuery q = store::exec(ctx.db(),
                              QStringLiteral("SELECT DTBAIXATOTABEMA FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                             " AND CDBEMATIVO = :P_CDBEMATIVO"),
                              assetBinds(company, asset));
    // Messages quote at most 10 characters of the code, the width of CDBEMATIVO, so an overlong
    // argument is not echoed whole.
    if (!q.next())
        throw MethodError(QStringLiteral("Bem %1 não cadastrado.").arg(asset.left(10)));
    // A null and an empty text both mean that the asset is not written off.
    if (!q.value(0).isNull() && !q.value(0).toString().isEmpty())
        throw MethodError(QStringLiteral("Bem %1 está baixado: suas fotos e observação não podem ser alteradas.")
                              .arg(asset.left(10)));
}

// The current time cut to whole seconds: 10:15:30.742 becomes 10:15:30.
QDateTime now()
{
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// ---------------------------------------------------------------- picture headers

struct Size {
    // 64 bits hold PNG's unsigned 32-bit sides and the absolute value of the lowest 32-bit BMP
    // height without wrapping.
    qint64 width = 0, height = 0;
};

// Walks the marker segments from the start of the file to the first frame header, which holds the
// dimensions. Returns false for a foreign signature, a broken segment chain or a file that ends
// before a frame header; s is then left as it was.
bool jpegSize(const QByteArray &b, Size *s)
{
    const auto *d = reinterpret_cast<const uchar *>(b.constData());
    const qsizetype n = b.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF)
        return false;
    // Skips the start-of-image marker FF D8, whose bytes were tested above.
    qsizetype i = 2;
    // Four bytes must remain: FF, the marker and its two-byte length.
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return false;
        const uchar marker = d[i + 1];
        // Moves one byte only, because the second FF may be the one that introduces the real
        // marker.
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // These markers stand alone, with no length after them. Reading one would take the next
        // marker's bytes for a length and lose the chain.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker's two. A segment at offset 2 with
        // length 16 ends at 2 + 2 + 16 = 20, where the next marker must start.
        const int len = qFromBigEndian<quint16>(d + i + 2);
        if (len < 2 || i + 2 + len > n)
            return false;
        // C4, C8 and CC lie inside the frame header range but are not frame headers: Huffman
        // tables, a reserved code and arithmetic coding conditioning.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Seven bytes cover the length (2), the sample precision (1), the height (2) and the
            // width (2), so the reads below stay inside the segment already checked against n.
            if (len < 7)
                return false;
            // Height comes before width in a JPEG frame header, the reverse of PNG and BMP.
            s->height = qFromBigEndian<quint16>(d + i + 5);
            s->width = qFromBigEndian<quint16>(d + i + 7);
            return true;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data before any frame header
            return false;
        i += 2 + len;
    }
    return false;
}

// Relies on IHDR being the first chunk of a PNG, so the dimensions sit at fixed offsets,
// big-endian.
bool pngSize(const QByteArray &b, Size *s)
{
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    // 33 bytes are the signature (8) plus the whole IHDR chunk: length (4), type (4), data (13)
    // and checksum (4).
    if (b.size() < 33 || !b.startsWith(QByteArray(sig, 8)) || b.mid(12, 4) != "IHDR")
        return false;
    const auto *d = reinterpret_cast<const uchar *>(b.constData());
    if (qFromBigEndian<quint32>(d + 8) != 13)
        return false;
    // Read as unsigned, so a side above 2^31 stays a large positive number and fails the MaxSide
    // test instead of turning negative.
    s->width = qFromBigEndian<quint32>(d + 16);
    s->height = qFromBigEndian<quint32>(d + 20);
    return true;
}

// A BMP opens with a 14-byte file header, followed by an information header whose first field is
// its own size. That size decides how wide the dimension fields are. All values are little-endian.
bool bmpSize(const QByteArray &b, Size *s)
{
    // 26 is the 14-byte file header plus the smallest information header, 12 bytes, so the reads
    // for that form stay in range.
    if (b.size() < 26 || !b.startsWith("BM"))
        return false;
    const auto *d = reinterpret_cast<const uchar *>(b.constData());
    const quint32 header = qFromLittleEndian<quint32>(d + 14);
    // The 12-byte form keeps its sides as unsigned 16-bit values; the longer forms use signed
    // 32-bit ones.
    if (header == 12) {
        s->width = qFromLittleEndian<quint16>(d + 18);
        s->height = qFromLittleEndian<quint16>(d + 20);
        return true;
    }
    if (header < 40 || b.size() < 14 + 40)
        return false;
    s->width = qFromLittleEndian<qint32>(d + 18);
    // A negative height marks rows stored from the top down, so -600 means 600 rows. It is widened
    // before the absolute value because the lowest 32-bit integer has no positive 32-bit
    // counterpart. A negative width is kept, and checkPicture refuses it.
    s->height = std::llabs(qint64(qFromLittleEndian<qint32>(d + 22)));
    return true;
}

// ---------------------------------------------------------------- photo numbers

const QString PhotoCounterWhere =
    QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND IDNUMERACAO = 'FOTOBEM' AND CDCHAVE = :P_CDBEMATIVO");

// Looks at the stored photos, not at the counter. reservePhotoNumber uses it to seed a missing
// counter and to move one that has fallen behind.
qint64 highestPhotoNumber(rpc::CallContext &ctx, const QString &company, const QString &asset)
{
    const QString sql =
        store::SqlDialect::of(ctx.dialect())
            .highestNumber(QStringLiteral("NRSEQFOTOBEM"), QStringLiteral("FOTOBEM"),
                           QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"));
    return store::selectValue(ctx.db(), sql, assetBinds(company, asset)).toLongLong();
}

// Expects the padded form from photoNumberText, since numbers are bound as text: "00007", not "7".
bool photoExists(rpc::CallContext &ctx, const QString &company, const QString &asset, const QString &number)
{
    store::Binds binds = assetBinds(company, asset);
    binds.append({QStringLiteral(":P_NRSEQFOTOBEM"), number});
    return store::selectValue(ctx.db(),
                              QStringLiteral("SELECT COUNT(*) FROM FOTOBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                             " AND CDBEMATIVO = :P_CDBEMATIVO AND NRSEQFOTOBEM = :P_NRSEQFOTOBEM"),
                              binds)
               .toInt() > 0;
}

// 7 becomes "00007". The width is a minimum and cuts nothing, so the caller must test against
// LastPhotoNumber first.
QString photoNumberText(qint64 n)
{
    return QStringLiteral("%1").arg(n, PhotoNumberWidth, 10, QLatin1Char('0'));
}

// The increment comes first, so the counter row stays locked until commit (as for asset
// numbers): no two callers get the same number.
QString reservePhotoNumber(rpc::CallContext &ctx, const QString &company, const QString &asset)
{
    const store::Binds binds = assetBinds(company, asset);
    auto bump = [&] {
        return store::exec(ctx.db(), QStringLiteral("UPDATE NUMERACAO SET NRULTIMO = NRULTIMO + 1") + PhotoCounterWhere,
                           binds)
                   .numRowsAffected() > 0;
    };
    // No counter row yet for this asset. It is seeded with the highest stored number and then
    // bumped like any other: with photos up to 00004 the seed is 4 and the bump gives 5. If
    // another session inserts the row first, the conflict clause keeps that row and the second
    // bump counts on from it.
    if (!bump()) {
        store::Binds seed = binds;
        seed.append({QStringLiteral(":P_NRULTIMO"), highestPhotoNumber(ctx, company, asset)});
        store::exec(ctx.db(),
                    QStringLiteral("INSERT INTO NUMERACAO (CDEMPRESA, IDNUMERACAO, CDCHAVE, NRULTIMO)"
                                   " VALUES (:P_CDEMPRESA, 'FOTOBEM', :P_CDBEMATIVO, :P_NRULTIMO)"
                                   " ON CONFLICT (CDEMPRESA, IDNUMERACAO, CDCHAVE) DO NOTHING"),
                    seed);
        if (!bump())
            throw MethodError(QStringLiteral("Não foi possível reservar o número da foto. Tente novamente."));
    }
    // Reads back this transaction's own increment; the row lock taken by the update keeps others
    // from moving it in between.
    qint64 next =
        store::selectValue(ctx.db(), QStringLiteral("SELECT NRULTIMO FROM NUMERACAO") + PhotoCounterWhere, binds)
            .toLongLong();
    // setFotoBem takes photo numbers from the change set, so the counter can lag behind the table.
    // If it reaches 4 while 00004 exists and the highest is 00009, the number becomes 10 and the
    // counter is set to 10 as well.
    if (photoExists(ctx, company, asset, photoNumberText(next))) {
        next = highestPhotoNumber(ctx, company, asset) + 1;
        store::Binds set = binds;
        set.append({QStringLiteral(":P_NRULTIMO"), next});
        store::exec(ctx.db(), QStringLiteral("UPDATE NUMERACAO SET NRULTIMO = :P_NRULTIMO") + PhotoCounterWhere, set);
    }
    // Tested after both ways of finding the number: 99999 is still handed out, 100000 is refused.
    if (next > LastPhotoNumber)
        throw MethodError(QStringLiteral("A numeração de fotos do bem %1 chegou ao fim.").arg(asset));
    return photoNumberText(next);
}

// ---------------------------------------------------------------- methods

const store::Fields &photoFields()
{
    // Built once, on the first call. The fields stand in the order of the columns selected in
    // getFotoBem.
    static const store::Fields f{store::str(QStringLiteral("CDEMPRESA"), 2),
                                 store::str(QStringLiteral("CDBEMATIVO"), 10),
                                 store::str(QStringLiteral("NRSEQFOTOBEM"), 5),
                                 store::blob(QStringLiteral("FGFOTOBEM")), store::str(QStringLiteral("IDAJUSFOTO"), 1)};
    return f;
}

// Only the first photo's picture travels with the list; the others are fetched one by one
// with GetImagemFotoBem when they are shown, so a list of many large pictures shows at once.
rpc::Result getFotoBem(rpc::CallContext &ctx)
{
    // Reading is open for written-off assets too, so there is no requireChangeableAsset here. The
    // CASE has no ELSE, so photos after the lowest number arrive with a null picture;
    // takeUnfetchedPicture gives that null its meaning when the row comes back in a change set. If
    // 00001 is deleted, 00002 becomes the one sent with its picture.
    const QString company = ctx.str(0).trimmed(), asset = ctx.str(1).trimmed();
    return packetResult(
        ctx,
        QStringLiteral("SELECT F.CDEMPRESA, F.CDBEMATIVO, F.NRSEQFOTOBEM,"
                       " CASE WHEN F.NRSEQFOTOBEM = (SELECT MIN(G.NRSEQFOTOBEM) FROM FOTOBEM G"
                       "   WHERE G.CDEMPRESA = F.CDEMPRESA AND G.CDBEMATIVO = F.CDBEMATIVO)"
                       " THEN F.FGFOTOBEM END AS FGFOTOBEM, F.IDAJUSFOTO"
                       " FROM FOTOBEM F WHERE F.CDEMPRESA = :P_CDEMPRESA AND F.CDBEMATIVO = :P_CDBEMATIVO"
                       " ORDER BY F.NRSEQFOTOBEM"),
        assetBinds(company, asset), photoFields());
}

// Completes a row that getFotoBem sent without its picture. A number that is not stored selects no
// row and is not treated as an error here.
rpc::Result getImagemFotoBem(rpc::CallContext &ctx)
{
    store::Binds binds = assetBinds(ctx.str(0).trimmed(), ctx.str(1).trimmed());
    binds.append({QStringLiteral(":P_NRSEQFOTOBEM"), ctx.str(2).trimmed()});
    return packetResult(ctx,
                        QStringLiteral("SELECT NRSEQFOTOBEM, FGFOTOBEM FROM FOTOBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND CDBEMATIVO = :P_CDBEMATIVO AND NRSEQFOTOBEM = :P_NRSEQFOTOBEM"),
                        binds,
                        {store::str(QStringLiteral("NRSEQFOTOBEM"), 5), store::blob(QStringLiteral("FGFOTOBEM"))});
}

// Stores no photo. A number that is reserved and then not used leaves a gap in the sequence.
rpc::Result prxFotoBem(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0), asset = assetArg(ctx, 1);
    return inWriteTransaction(ctx, [&] {
        requireChangeableAsset(ctx, company, asset);
        // Must be built before the counter changes and recorded after, so that the history can
        // compare both states. Its SELECT also asks for the row lock.
        RowHistory history(ctx, QStringLiteral("NUMERACAO"),
                           QStringLiteral("SELECT CDEMPRESA, IDNUMERACAO, CDCHAVE, NRULTIMO FROM NUMERACAO") +
                               PhotoCounterWhere + store::SqlDialect::of(ctx.dialect()).rowLock(),
                           assetBinds(company, asset), 3);
        const QString number = reservePhotoNumber(ctx, company, asset);
        history.record();
        return rpc::Result::string(number);
    });
}

// A column absent from the set, a row too short, an invalid value and a null all read as empty
// text, so callers cannot tell them apart from a field that was left blank.
QString fieldText(const ChangeSet &set, const QVariantList &row, const char *field)
{
    const int i = set.indexOf(QLatin1String(field));
    if (i < 0 || i >= row.size() || !row[i].isValid() || row[i].isNull())
        return {};
    return row[i].toString().trimmed();
}

// The rules SetFotoBem adds to the change-set engine, change by change, inside the transaction.
class PhotoSetRules {
public:
    explicit PhotoSetRules(rpc::CallContext &ctx) : m_ctx(ctx) {}

    // Returns false with a message in error to refuse a change. It may also alter the change
    // itself, filling in a picture the user never fetched, so it has to run before the engine
    // compares old values with the stored row.
    bool check(ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        // An insert is identified by its new values; updates and deletes by the old ones, which
        // name the stored row.
        const QVariantList &row = c.op == ChangeSet::Op::Insert ? c.newValues : c.oldValues;
        const QString company = fieldText(set, row, "CDEMPRESA"), asset = fieldText(set, row, "CDBEMATIVO");
        const QString number = fieldText(set, row, "NRSEQFOTOBEM");
        if (company.isEmpty() || asset.isEmpty() || number.isEmpty()) {
            *error = QStringLiteral("Empresa, bem e número da foto devem ser informados.");
            return false;
        }
        // The separator keeps the two codes apart: without it, "01" with "2" and "0" with "12"
        // would both give "012".
        const QString key = company + QLatin1Char('\x1f') + asset;
        // Consecutive changes to one asset cost a single query. Only the last asset is remembered,
        // so alternating assets are queried again.
        if (key != m_checkedAsset) {
            // The engine learns of a refusal through the return value and error, so the exception
            // becomes a message here.
            try {
                requireChangeableAsset(m_ctx, company, asset);
            } catch (const MethodError &e) {
                *error = e.message();
                return false;
            }
            m_checkedAsset = key;
        }
        // Only the old asset was checked above. An update that changed the key could move a photo
        // onto an asset nobody checked.
        if (c.op == ChangeSet::Op::Update)
            for (const char *k : {"CDEMPRESA", "CDBEMATIVO", "NRSEQFOTOBEM"})
                if (fieldText(set, c.oldValues, k) != fieldText(set, c.newValues, k)) {
                    *error = QStringLiteral("A empresa, o bem e o número de uma foto não podem ser alterados.");
                    return false;
                }
        if (c.op != ChangeSet::Op::Delete && !checkNewPicture(c, set, error))
            return false;
        // An insert has no stored picture that a null old value could stand for.
        if (c.op != ChangeSet::Op::Insert)
            takeUnfetchedPicture(c, set, company, asset, number);
        return true;
    }

private:
    // Decoding a picture is costly, so this returns early when the set has no picture column or an
    // update leaves the picture as it was.
    bool checkNewPicture(const ChangeSet::Change &c, const ChangeSet &set, QString *error) const
    {
        const int i = set.indexOf(QStringLiteral("FGFOTOBEM"));
        if (i < 0)
            return true;
        const QVariant &v = c.newValues.value(i);
        if (c.op == ChangeSet::Op::Update && v == c.oldValues.value(i))
            return true;
        // Reached by an insert without a picture, or by an update whose null differs from the old
        // value.
        if (!v.isValid() || v.isNull()) {
            *error = QStringLiteral("A foto deve ter uma imagem.");
            return false;
        }
        const QString why = checkPicture(v.toByteArray(), photoLimit());
        if (!why.isEmpty()) {
            *error = why;
            return false;
        }
        const QString fit = fieldText(set, c.newValues, "IDAJUSFOTO");
        if (!fit.isEmpty() && fit != QLatin1String("S") && fit != QLatin1String("N")) {
            *error = QStringLiteral("Ajuste da foto deve ser \"S\" ou \"N\".");
            return false;
        }
        return true;
    }

    // A picture the workstation never fetched travels as null: it stands for the stored one,
    // so the engine's comparison with the stored row sees what the user saw.
    void takeUnfetchedPicture(ChangeSet::Change &c, const ChangeSet &set, const QString &company, const QString &asset,
                              const QString &number)
    {
        const int i = set.indexOf(QStringLiteral("FGFOTOBEM"));
        // An old picture that did travel is left alone, so that the engine can still detect that
        // someone else has changed the stored one.
        if (i < 0 || i >= c.oldValues.size() || (c.oldValues[i].isValid() && !c.oldValues[i].isNull()))
            return;
        store::Binds binds = assetBinds(company, asset);
        binds.append({QStringLiteral(":P_NRSEQFOTOBEM"), number});
        const QVariant stored = store::selectValue(
            m_ctx.db(),
            QStringLiteral("SELECT FGFOTOBEM FROM FOTOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                           " AND NRSEQFOTOBEM = :P_NRSEQFOTOBEM"),
            binds);
        // Nothing is stored, so the null old value already describes the row.
        if (!stored.isValid() || stored.isNull())
            return;
        const bool unchanged = c.op == ChangeSet::Op::Update && !c.newValues[i].isValid();
        c.oldValues[i] = stored.toByteArray();
        // Without a new picture, the new value takes the stored one too, so the update leaves the
        // picture unchanged. With a new picture, or on a delete, only the old value is filled in.
        if (unchanged || (c.op == ChangeSet::Op::Update && c.newValues[i].isNull()))
            c.newValues[i] = c.oldValues[i];
    }

    rpc::CallContext &m_ctx;
    // Key of the last asset that passed. It starts empty, which matches no real key because each
    // key contains the separator. It holds for one change set only, since setFotoBem builds new
    // rules on each call.
    QString m_checkedAsset;
};

rpc::Result setFotoBem(rpc::CallContext &ctx)
{
    PhotoSetRules rules(ctx);
    // The key columns are writable because an insert must set them; PhotoSetRules.check refuses to
    // change them on an update.
    store::TableRules tableRules{
        .table = QStringLiteral("FOTOBEM"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("NRSEQFOTOBEM")},
        .writable = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("NRSEQFOTOBEM"),
                     QStringLiteral("FGFOTOBEM"), QStringLiteral("IDAJUSFOTO")},
    };
    // Holds rules by reference, so the callback must not be used after this method returns.
    tableRules.beforeChange = [&rules](ChangeSet::Change &c, const ChangeSet &set, QString *error) {
        return rules.check(c, set, error);
    };
    return applyChangeSet(ctx, tableRules, 0);
}

// The argument order differs from the other photo methods: the adjustment comes first, then
// company, asset and photo number. Lower case is accepted and stored as upper case.
rpc::Result atualizaAjuste(rpc::CallContext &ctx)
{
    const QString fit = ctx.str(0).trimmed().toUpper();
    if (fit != QLatin1String("S") && fit != QLatin1String("N"))
        return rpc::Result::error(QStringLiteral("Ajuste da foto deve ser \"S\" ou \"N\"."),
                                  rpc::ErrorCode::InvalidParams);
    const QString company = companyArg(ctx, 1), asset = assetArg(ctx, 2);
    const QString number = ctx.str(3).trimmed();
    return inWriteTransaction(ctx, [&] {
        requireChangeableAsset(ctx, company, asset);
        store::Binds binds = assetBinds(company, asset);
        binds.append({QStringLiteral(":P_NRSEQFOTOBEM"), number});
        binds.append({QStringLiteral(":P_IDAJUSFOTO"), fit});
        // Takes only the three key binds, because this SELECT has no placeholder for the new
        // adjustment.
        RowHistory history(ctx, QStringLiteral("FOTOBEM"),
                           QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, NRSEQFOTOBEM, IDAJUSFOTO FROM FOTOBEM"
                                          " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                                          " AND NRSEQFOTOBEM = :P_NRSEQFOTOBEM"),
                           binds.mid(0, 3), 3);
        QSqlQuery q =
            store::exec(ctx.db(),
                        QStringLiteral("UPDATE FOTOBEM SET IDAJUSFOTO = :P_IDAJUSFOTO WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND CDBEMATIVO = :P_CDBEMATIVO AND NRSEQFOTOBEM = :P_NRSEQFOTOBEM"),
                        binds);
        // No row matched the key, so the photo does not exist; the method leaves before anything
        // is recorded in the history.
        if (q.numRowsAffected() == 0)
            return rpc::Result::error(
                QStringLiteral("Foto %1 do bem %2 não cadastrada.").arg(number.left(5), asset.left(10)));
        q.finish();
        history.record();
        return rpc::Result::null();
    });
}

// The observation and the photos are changes of the asset: both record who made them.
// followed: the columns the history compares (for a stamp alone, the stamp: it is the change).
void stampAsset(rpc::CallContext &ctx, const QString &company, const QString &asset, const QString &followed,
                const QString &extraSet = {}, const store::Binds &extraBinds = {})
{
    // followed becomes part of the SQL text here, as extraSet does below, so both must be fixed
    // column text from the code and never a value sent by a client. Values belong in extraBinds.
    RowHistory history(ctx, QStringLiteral("BEMATIVO"),
                       QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, %1 FROM BEMATIVO"
                                      " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO")
                           .arg(followed),
                       assetBinds(company, asset), 2);
    store::Binds binds = assetBinds(company, asset);
    binds.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
    binds.append({QStringLiteral(":P_DTULTATU"), store::dateBind(now(), ctx.dialect())});
    binds += extraBinds;
    // extraSet must be empty or end in ", " because the stamp columns follow it directly:
    // incluiObs yields "SET DSOBSBEMATIVO = :P_DSOBSBEMATIVO, DTULTATU = ...".
    store::exec(ctx.db(),
                QStringLiteral("UPDATE BEMATIVO SET ") + extraSet +
                    QStringLiteral("DTULTATU = :P_DTULTATU, CDOPERATUBEM = :P_CDOPERADOR"
                                   " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                binds);
    history.record();
}

rpc::Result incluiObs(rpc::CallContext &ctx)
{
    // Not trimmed, unlike the other arguments: spaces and line breaks in the observation are the
    // user's text.
    const QString text = ctx.str(0);
    if (text.size() > ObservationLimit)
        return rpc::Result::error(
            QStringLiteral("A observação do bem deve ter no máximo %1 caracteres.").arg(ObservationLimit));
    const QString company = companyArg(ctx, 1), asset = assetArg(ctx, 2);
    return inWriteTransaction(ctx, [&] {
        requireChangeableAsset(ctx, company, asset);
        // An empty text is bound as a null of string type, so clearing the observation stores NULL
        // and not an empty string.
        stampAsset(
            ctx, company, asset, QStringLiteral("DSOBSBEMATIVO"), QStringLiteral("DSOBSBEMATIVO = :P_DSOBSBEMATIVO, "),
            {{QStringLiteral(":P_DSOBSBEMATIVO"), text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : text}});
        return rpc::Result::null();
    });
}

rpc::Result manutFoto(rpc::CallContext &ctx)
{
    // The operator sent must be the session's: nobody records maintenance in another's name.
    const QString oper = ctx.str(0).trimmed();
    // Letter case is ignored in the comparison, but stampAsset stores the session's own code, so
    // the spelling sent never reaches the table.
    if (oper.compare(ctx.operatorCode(), Qt::CaseInsensitive) != 0)
        return rpc::Result::error(QStringLiteral("Operador %1 não é o operador da sessão.").arg(oper.left(12)));
    const QString company = companyArg(ctx, 1), asset = assetArg(ctx, 2);
    return inWriteTransaction(ctx, [&] {
        requireChangeableAsset(ctx, company, asset);
        // Touches no photo row. The stamp is the whole change, which is why its two columns are
        // the ones followed.
        stampAsset(ctx, company, asset, QStringLiteral("CDOPERATUBEM, DTULTATU"));
        return rpc::Result::null();
    });
}

} // namespace

void setPhotoLimit(qint64 bytes)
{
    g_photoLimit = bytes;
}
qint64 photoLimit()
{
    return g_photoLimit;
}

// Returns an empty string for an accepted picture, otherwise the message for the user. The tests
// run from cheap to costly, so a full decode happens only for pictures whose size and dimensions
// are within the limits.
QString checkPicture(const QByteArray &bytes, qint64 limit)
{
    // The size is rounded up so that the message makes sense just above the limit: with a limit of
    // 1048576 bytes, a file of 1048577 is reported as 1025 KiB against 1024. A file exactly at the
    // limit passes.
    if (bytes.size() > limit)
        return QStringLiteral("A foto tem %1 KiB; o limite é de %2 KiB.")
            .arg((bytes.size() + 1023) / 1024)
            .arg(limit / 1024);
    Size s;
    // Each reader tests its own signature first, so at most one can accept the bytes. After that,
    // the first byte is enough to choose the decoder below.
    if (!jpegSize(bytes, &s) && !pngSize(bytes, &s) && !bmpSize(bytes, &s))
        return QStringLiteral("O arquivo não é uma imagem JPEG, PNG ou BMP.");
    // The order matters: the product is computed only once both sides are at most 20000, so it
    // cannot overflow. 8000 x 5000 is exactly 40,000,000 and passes; 8000 x 5001 does not.
    if (s.width <= 0 || s.height <= 0 || s.width > MaxSide || s.height > MaxSide || s.width * s.height > MaxPixels)
        return QStringLiteral("A imagem tem dimensões inválidas ou grandes demais (%1 x %2).")
            .arg(s.width)
            .arg(s.height);
    // A valid header says nothing of the rest: the whole picture must decode.
    const bool whole = bytes.startsWith('\xFF')   ? jpegDecodes(bytes)
                       : bytes.startsWith('\x89') ? pngDecodes(bytes)
                                                  : bmpDecodes(bytes);
    if (!whole)
        return QStringLiteral("O arquivo não é uma imagem JPEG, PNG ou BMP completa: está cortado ou corrompido.");
    return {};
}

// The handlers have internal linkage, so a new one can be called by clients only after it is added
// here.
void registerPhotoMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetFotoBem, getFotoBem);
    registry.add(wire::method::GetImagemFotoBem, getImagemFotoBem);
    registry.add(wire::method::prxFotoBem, prxFotoBem);
    registry.add(wire::method::SetFotoBem, setFotoBem);
    registry.add(wire::method::Atualiza_Ajuste, atualizaAjuste);
    registry.add(wire::method::Inclui_Obs, incluiObs);
    registry.add(wire::method::Manut_Foto, manutFoto);
}

} // namespace qpx::methods
