/*
 * Turns the stored depreciation flags and month counts into what the asset screen displays.
 * InstallDepreciationTexts places handlers on fields of cdsBem, so their texts are derived from
 * the current record when asked for, while the other functions work directly on the values and
 * widgets passed to them. No state is kept here between calls. The installed handlers do hold a
 * pointer to the message table, which therefore has to outlive them.
 */
#include "validation/DepreciationDisplay.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TGauge.h"

#include <QLocale>
#include <cmath>

namespace qpx {
namespace {

// A field the dataset lacks gives an empty text, so a comparison with "S" simply fails and the
// flag counts as not set.
QString flag(const qvl::TDataSet &ds, const char *name)
{
    const qvl::TField *f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsString().trimmed() : QString();
}

// A value of the current record; 0 when there is none (an empty or closed list).
double number(const qvl::TDataSet &ds, const char *name)
{
    if (!ds.Active() || ds.IsEmpty())
        return 0.0;
    const qvl::TField *f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsFloat() : 0.0;
}

// Truncates and then adds one if a positive fraction was cut off: 15.6 → 15 → 16, while 48 stays
// 48. A negative value only loses its fraction, so -2.5 gives -2.
int roundedUp(double months)
{
    const double whole = std::trunc(months);
    return int(months - whole > 0 ? whole + 1 : whole);
}

} // namespace

// Splits the months by twelve and words each part on its own: "30" gives 2.5 years, hence 2 years
// and 6 months. Text that is not a number leaves both parts at zero and reads like an empty one.
QString VidaUtText(const QString &months, const qvl::TMessages &msg)
{
    long long years = 0, rest = 0;
    const QString t = months.trimmed();
    if (!t.isEmpty()) {
        bool ok = false;
        // Brazilian notation is tried first, so "7,5" is seven and a half; the plain parse below
        // is only the fallback for text this locale rejects.
        double n = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
        if (!ok)
            n = t.toDouble(&ok);
        if (ok) {
            const double p = n / 12.0;
            years = (long long)std::trunc(p);
            // Rounding removes the binary noise of the division: for 31 months the remainder may
            // come out just under 7, and truncating it would lose a month.
            rest = (long long)std::nearbyint((p - double(years)) * 12.0); // half to even
            if (n != std::trunc(n))
                ++rest;
        }
    }
    const QString y = years == 0 ? QString()
                                 : QString::number(years) + QLatin1Char(' ') +
                                       msg.Msg(QString::number(years) == QLatin1String("1") ? QStringLiteral("ANO")
                                                                                            : QStringLiteral("QTANOS"));
    const QString m = rest == 0 ? QString()
                                : QString::number(rest) + QLatin1Char(' ') +
                                      msg.Msg(rest == 1 ? QStringLiteral("MES") : QStringLiteral("MESES"));
    const QString sep = (years > 0 && rest > 0) ? QStringLiteral(" e ") : QStringLiteral(" ");
    return y + sep + m;
}

void Vd_VidaUt(const QString &months, QLineEdit *target, const qvl::TMessages &msg)
{
    if (target)
        target->setText(VidaUtText(months, msg));
}

QString MonthsRoundedUp(double months)
{
    return QString::number(roundedUp(months));
}

// The fields are dereferenced as soon as they are found, so they must already exist in cdsBem when
// this runs.
void InstallDepreciationTexts(qvl::TClientDataSet &cdsBem, const qvl::TMessages &msg)
{
    const qvl::TMessages *m = &msg;
    cdsBem.FieldByName(QStringLiteral("IDDEPRECIAGRBEM"))->OnGetText = [](qvl::TField &f, QString &text, bool) {
        const bool yes =
            flag(*f.DataSet(), "IDDEPREGBEM") == QLatin1String("S") && f.AsString().trimmed() == QLatin1String("S");
        text = yes ? QStringLiteral("S") : QStringLiteral("N");
    };
    cdsBem.FieldByName(QStringLiteral("IDDEPRECIAFISC"))->OnGetText = [m](qvl::TField &f, QString &text, bool) {
        const bool yes =
            f.AsString().trimmed() == QLatin1String("S") && flag(*f.DataSet(), "IDDEPREGBEMFIS") == QLatin1String("S");
        text = m->Msg(yes ? QStringLiteral("SIM") : QStringLiteral("NAO"));
    };
    // Only the exact message texts change the flag; any other text leaves the stored value as it
    // was.
    auto textToFlag = [m](qvl::TField &f, const QString &text) {
        if (text == m->Msg(QStringLiteral("SIM")))
            f.SetAsString(QStringLiteral("S"));
        else if (text == m->Msg(QStringLiteral("NAO")))
            f.SetAsString(QStringLiteral("N"));
    };
    cdsBem.FieldByName(QStringLiteral("IDDEPRECIAFISC"))->OnSetText = textToFlag;
    cdsBem.FieldByName(QStringLiteral("IDDEPREGBEM"))->OnSetText = textToFlag;

    for (const char *name : {"QTMESDEPBEM", "QTMESJADEPBEM", "QTMESFALTADBEM", "QTMESJADEPBEMFI", "QTMESFALTDBEMFIS"}) {
        cdsBem.FieldByName(QString::fromLatin1(name))->OnGetText = [](qvl::TField &f, QString &text, bool) {
            // A null field stays blank, which keeps "not calculated" distinguishable from a real
            // zero, shown as "0".
            text = f.IsNull() ? QString() : MonthsRoundedUp(f.AsFloat());
        };
    }
}

bool ShowsYes(const QString &text, const qvl::TMessages &msg)
{
    // Both forms count because the edit may still hold the bare letter that ConvertDepreciaText
    // has not yet replaced.
    return text == msg.Msg(QStringLiteral("SIM")) || text == QLatin1String("S");
}

// Once replaced, the text is no longer a bare letter, so a change event raised by the replacement
// itself finds nothing to convert and gets false.
bool ConvertDepreciaText(qvl::TCustomEdit &dbeDeprecia, const qvl::TMessages &msg)
{
    const QString t = dbeDeprecia.text();
    if (t == QLatin1String("S")) {
        dbeDeprecia.setText(msg.Msg(QStringLiteral("SIM")));
        return true;
    }
    if (t == QLatin1String("N")) {
        dbeDeprecia.setText(msg.Msg(QStringLiteral("NAO")));
        return true;
    }
    return false;
}

void TruncQtMes(const qvl::TClientDataSet &cdsBem, qvl::TGauge &gauDeprecia, qvl::TGauge &gauTeste)
{
    // Without a current asset both gauges go back to empty rather than keep the last one.
    auto apply = [&](qvl::TGauge &g, const char *falta, const char *vida, const char *ja) {
        const double jaDep = number(cdsBem, ja);
        // While value remains to be depreciated the scale is the whole life; once it is used up
        // the scale shrinks to the months done, so the gauge reads full. With a life of 47.5 and
        // 12.7 months done, the gauge shows 12 of 48, or 12 of 12 when nothing is left.
        const int max = qvl::Consiste::RoundDec(number(cdsBem, falta), 2) > 0 ? roundedUp(number(cdsBem, vida))
                                                                              : int(std::trunc(jaDep));
        g.SetMaxValue(max);
        g.SetProgress(int(std::trunc(jaDep)));
    };
    apply(gauDeprecia, "VRFALTADEPBEM", "QTMESDEPBEM", "QTMESJADEPBEM");
    apply(gauTeste, "VRFALTDEPBEMFIS", "QTMESDEPBEMFISC", "QTMESJADEPBEMFI");
}

void ShowUsado(const QString &idNovoUsaBem, qvl::TCheckBox &bdeIdNovoUsaBem, qvl::TCustomEdit &dbeQtMesUsoBem)
{
    const QString v = idNovoUsaBem.trimmed();
    // A missing flag is treated like "N", so the months edit stays locked until the asset is
    // marked as used.
    if (v.isEmpty() || v == QLatin1String("N")) {
        bdeIdNovoUsaBem.SetChecked(false);
        dbeQtMesUsoBem.setColor(QStringLiteral("clBtnFace"));
        dbeQtMesUsoBem.setEnabled(false);
    } else if (v == QLatin1String("U")) {
        bdeIdNovoUsaBem.SetChecked(true);
        dbeQtMesUsoBem.setColor(QStringLiteral("clInfoBk"));
        dbeQtMesUsoBem.setEnabled(true);
    }
}

} // namespace qpx
