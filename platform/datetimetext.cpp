#include "platform/datetimetext.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The locale's long time format without its time-zone field ("t"), which the system's long time
// text of a fax history has never carried.
QString longTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return format.trimmed();
}

} // namespace

std::string DateTimeText(std::chrono::system_clock::time_point when)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale = QLocale::system();
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    if (local.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(local.time(), longTimeFormat(locale));
    return text.toStdString();
}
