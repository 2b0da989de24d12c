/*
 * Builds the end-of-run text from the result code. It joins the edition's prefix, the ErrorMsg
 * text for the code and, when the run failed, the refused setup command. Any advice the edition
 * has for the code goes on a new line below.
 */
#include "app/finishmessage.h"

#include "app/stringids.h"
#include "base/edition.h"
#include "fax/messages/adexcept.h"
#include "fax/messages/resultadvice.h"

QString ResultAdvice(std::int32_t code)
{
    // Key 0 means the result has no advice.
    const int key = ResultAdviceKey(code);
    return key == 0 ? QString() : EditionText(key);
}

QString FinishMessage(std::int32_t code, const std::string& refused)
{
    const QString prefix = isChineseEdition() ? QString::fromUtf8("完成: ") : QStringLiteral("Finished: ");
    QString message = prefix + QString::fromStdString(ErrorMsg(static_cast<std::int16_t>(code)));
    if (code != 0 && !refused.empty())
        message += QStringLiteral(" (%1)").arg(QString::fromStdString(refused));
    // The result's own text alone can read like success ("Finished: Device read error").
    if (const QString advice = ResultAdvice(code); !advice.isEmpty())
        message += QLatin1Char('\n') + advice;
    return message;
}
