// The About page of the settings window: name and version, the update check now and daily, the points
// of the disclaimer and the licence.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include <string>

#include "app/update_checker.h"

namespace trellisbay::ui {

class AboutPage : public sigc::trackable {
public:
    // Without a checker the check button is off.
    explicit AboutPage(app::UpdateChecker* updates);
    ~AboutPage();
    AboutPage(const AboutPage&) = delete;
    AboutPage& operator=(const AboutPage&) = delete;

    // The page for the preferences window; owned by this object until the window takes it.
    GtkWidget* widget() const { return page_; }

    // "Version 1.2.3", or "Version dev" for a build without one.
    static std::string versionText(const std::string& version);

private:
    void render();

    // Owned reference to the page.
    GtkWidget* page_ = nullptr;
    // Borrowed: the application's checker outlives its windows.
    app::UpdateChecker* updates_ = nullptr;
    // Template children.
    GtkWidget* checkNow_ = nullptr;
    GtkWidget* spinner_ = nullptr;
};

} // namespace trellisbay::ui
