// A page whose web process keeps dying is reloaded a few times, then the session waits for the user.
// Its own executable: the web processes it kills must all belong to the one view under test.
#include "web/service_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::siteInstance;
using testing::spinUntil;
using testing::waitForPage;

class CrashRecoveryTest : public testing::WebTest { };

TEST_F(CrashRecoveryTest, ReloadsThreeTimesAMinuteThenShowsTheError)
{
    ServiceSession session(siteInstance("http://a.test/index.html"), *factory);
    // In a window, as the deck holds every view: WebKitGTK 2.50 crashes on a load into a view that was
    // never realized and whose web process was killed.
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(session.webView()));
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(waitForPage(session, "index.html"));
    int finishedLoads = 0;
    int terminations = 0;
    g_signal_connect(session.webView(), "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
            if (event == WEBKIT_LOAD_FINISHED)
                ++*static_cast<int*>(count);
        }),
        &finishedLoads);
    g_signal_connect(session.webView(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer count) {
            ++*static_cast<int*>(count);
        }),
        &terminations);

    for (int crash = 1; crash <= 4; ++crash) {
        std::set<pid_t> victims;
        ASSERT_TRUE(spinUntil([&] { return !(victims = testing::webProcesses()).empty(); }))
            << "crash " << crash;
        const int loadsBefore = finishedLoads;
        for (pid_t pid : victims) {
            kill(pid, SIGKILL);
        }
        ASSERT_TRUE(spinUntil([&] { return terminations >= crash; })) << "crash " << crash;
        if (crash <= 3) {
            ASSERT_TRUE(spinUntil([&] { return finishedLoads > loadsBefore; })) << "crash " << crash;
            EXPECT_EQ(session.lastError(), std::nullopt);
        }
    }
    // The fourth crash within the minute is not reloaded: the error waits for the user's reload.
    ASSERT_TRUE(session.lastError().has_value());
    EXPECT_EQ(*session.lastError(), "This page stopped working several times. Reload it to try again.");
    trellisbay::testing::drainMainLoop();
    EXPECT_TRUE(session.lastError().has_value());

    // The user's reload brings it back, also for a view that the deck keeps hidden.
    gtk_widget_set_visible(GTK_WIDGET(session.webView()), FALSE);
    trellisbay::testing::drainMainLoop();
    session.reload();
    EXPECT_EQ(session.lastError(), std::nullopt);
    EXPECT_TRUE(waitForPage(session, "index.html"));
    EXPECT_TRUE(spinUntil([&] { return finishedLoads >= 4; }));
    gtk_window_destroy(GTK_WINDOW(window));
}

} // namespace
} // namespace trellisbay::web
