// What the web layer's tests share: the page helpers, and a factory whose stores live in a scratch folder
// and whose sessions reach every host name through the harness's web server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_env.h"
#include "web/service_session.h"
#include "web/web_page_support.h"
#include "web/web_session_factory.h"

namespace trellisbay::web::testing {

class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        initDesktop();
        port = *trellisbay::testing::peerSetting("TRELLISBAY_TEST_HTTP_PORT");
        factory = makeFactory();
    }

    std::unique_ptr<WebSessionFactory> makeFactory() const
    {
        auto made = std::make_unique<WebSessionFactory>(scratch.path() / "data", scratch.path() / "cache");
        made->setProxyForTesting("http://127.0.0.1:" + port);
        return made;
    }

    trellisbay::testing::ScratchDir scratch;
    std::string port;
    std::unique_ptr<WebSessionFactory> factory;
};

} // namespace trellisbay::web::testing
