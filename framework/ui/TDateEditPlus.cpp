/*
 * Converts between the text of a masked date edit and QDate, adds a popup calendar to line edits,
 * and holds the focus while the date is impossible. Text goes through parseBrazilianDate, whose
 * empty flag separates a blank edit from a wrong date; the checks, the getter and the calendar
 * build on it. A day picked in the calendar comes back through a callback, which here ends in
 * SetDate.
 */
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/core/Abort.h"
#include "qvl/core/ErrorReport.h"
#include "qvl/data/Format.h"
#include <QAction>
#include <QCalendarWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace qvl {

namespace {
// The last part is the blank character, the same '_' that parseBrazilianDate strips.
const QString kDateMask = QStringLiteral("!99/99/0000;1;_");
const QString kInvalidDate = QStringLiteral("Data inválida.");

QIcon calendarIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(180, 40, 40));
    // Six day marks: columns at x = 3, 7, 11 and rows at y = 8, 11.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.fillRect(3 + c * 4, 8 + r * 3, 2, 2, QColor(60, 60, 60));
    return QIcon(pm);
}
} // namespace

// Both an empty and an impossible date come back invalid, so a caller that must tell them apart
// has to pass empty. An untouched mask "__/__/____" shrinks to "//", which has no digit and counts
// as empty; "5_/__/____" keeps its 5 and must parse.
QDate parseBrazilianDate(const QString &text, bool *empty)
{
    QString t = text;
    t.remove(u'_').remove(u' ');
    const bool isEmpty = !std::any_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    if (empty)
        *empty = isEmpty;
    if (isEmpty)
        return {};
    bool ok = false;
    const QDateTime dt = parseDateTime(t, &ok);
    return ok ? dt.date() : QDate(0, 0, 0); // invalid, not null
}

void addCalendarButton(QLineEdit *edit, const std::function<void(const QDate &)> &chosen)
{
    QAction *act = edit->addAction(calendarIcon(), QLineEdit::TrailingPosition);
    act->setToolTip(QStringLiteral("Calendário"));
    QObject::connect(act, &QAction::triggered, edit, [edit, chosen] {
        // Tested at each click, since the edit may change state after the button is added.
        if (!edit->isEnabled() || edit->isReadOnly())
            return;
        auto *popup = new QWidget(edit, Qt::Popup);
        // Deletion is deferred by Qt, so the handlers below can still run chosen after close().
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(popup);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *cal = new QCalendarWidget(popup);
        cal->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        bool empty = false;
        const QDate current = parseBrazilianDate(edit->displayText(), &empty);
        cal->setSelectedDate(!empty && current.isValid() ? current : QDate::currentDate());
        layout->addWidget(cal);
        QObject::connect(cal, &QCalendarWidget::clicked, popup, [popup, chosen](const QDate &d) {
            popup->close();
            chosen(d);
        });
        // Enter on the selected day emits activated without clicked, so both signals are needed.
        QObject::connect(cal, &QCalendarWidget::activated, popup, [popup, chosen](const QDate &d) {
            popup->close();
            chosen(d);
        });
        popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
        popup->show();
        cal->setFocus();
    });
}

TDateEditPlus::TDateEditPlus(QWidget *parent) : TMaskEdit(parent)
{
    setEditMask(kDateMask);
    addCalendarButton(this, [this](const QDate &d) {
        if (!isReadOnly())
            SetDate(d);
    });
}

bool TDateEditPlus::IsEmpty() const
{
    bool empty = false;
    parseBrazilianDate(displayText(), &empty);
    return empty;
}

bool TDateEditPlus::IsValidDate() const
{
    bool empty = false;
    const QDate d = parseBrazilianDate(displayText(), &empty);
    return empty || d.isValid();
}

void TDateEditPlus::CheckValidDate() const
{
    if (!IsValidDate())
        Consiste::MensErro(kInvalidDate, true);
}

QDate TDateEditPlus::GetDate() const
{
    CheckValidDate();
    return parseBrazilianDate(displayText());
}

void TDateEditPlus::SetDate(const QDate &d)
{
    // Zero padding keeps the digits in their mask places: 5 March 2024 gives "05/03/2024".
    setText(d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

// An abort raised by the check ends in RunEvent, whose false result refuses the exit.
bool TDateEditPlus::beforeExit()
{
    return RunEvent([this] { CheckValidDate(); });
}

} // namespace qvl
