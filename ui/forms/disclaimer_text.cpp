/*
 * Returns the five points of the disclaimer as a fresh list of strings, translated again at each
 * call.
 */
#include "ui/forms/disclaimer_text.h"

#include "model/i18n.h"

namespace trellisbay::ui {

std::vector<std::string> disclaimerPoints()
{
    // Adjacent literals are joined before tr() gets them, so a point split over several lines is
    // still one message. The space at the end of a piece is part of the text, and without it two
    // words would run together.
    return {
        tr("Trellisbay shows the services’ own websites, each in its own sealed-off session. It does not "
           "change, read or store your messages."),
        tr("You use each service under its own terms and are responsible for what you do there. Some "
           "services "
           "do not allow third-party apps; check before you add them."),
        tr("Trellisbay is not made, endorsed or supported by Slack, Microsoft, Meta, Google, Apple, "
           "Telegram, "
           "Discord, LinkedIn or any other provider. All names and trademarks belong to their owners."),
        tr("The services still see what you do on their websites, as in a web browser. Trellisbay blocks "
           "known trackers where you ask it to, but cannot make a service keep your data private."),
        tr("There is no Trellisbay server. Nothing you do is sent to the authors."),
    };
}

} // namespace trellisbay::ui
