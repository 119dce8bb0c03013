/*
 * Binds a session's requests to the shared launcher and the real dialog functions, and fills the
 * gaps of a partly filled set from them. The completed set is a copy in which the parts the caller
 * supplied win over the standard ones.
 */
#include "web/session_desktop.h"

#include "web/file_choosers.h"

namespace trellisbay::web {

SessionDesktop SessionDesktop::standard()
{
    SessionDesktop desktop;
    desktop.launcher = &platform::GioUriLauncher::shared();
    desktop.presentAlert = [](const Alert& alert, std::function<void(AlertResult)> done) {
        web::presentAlert(alert, std::move(done));
    };
    desktop.alertPanel = web::alertPanel;
    desktop.confirmPanel = web::confirmPanel;
    desktop.promptPanel = web::promptPanel;
    desktop.openPanel = [](bool multiple, bool directories, std::function<void(Files)> done) {
        web::openPanel(multiple, directories, std::move(done));
    };
    return desktop;
}

SessionDesktop SessionDesktop::completed() const
{
    SessionDesktop standard = SessionDesktop::standard();
    // The object itself stays unchanged. One with only a launcher set, for example, keeps that
    // launcher and gets the five standard dialog functions.
    SessionDesktop result = *this;
    if (!result.launcher)
        result.launcher = standard.launcher;
    if (!result.presentAlert)
        result.presentAlert = std::move(standard.presentAlert);
    if (!result.alertPanel)
        result.alertPanel = std::move(standard.alertPanel);
    if (!result.confirmPanel)
        result.confirmPanel = std::move(standard.confirmPanel);
    if (!result.promptPanel)
        result.promptPanel = std::move(standard.promptPanel);
    if (!result.openPanel)
        result.openPanel = std::move(standard.openPanel);
    return result;
}

} // namespace trellisbay::web
