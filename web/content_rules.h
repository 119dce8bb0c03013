// The content rule lists that the sessions and the mail body views share, as the rest of the program
// holds them: compiled once per run, in the background.
#pragma once

namespace trellisbay::web {

class ContentRules {
public:
    virtual ~ContentRules() = default;

    // Starts the compilations the first time it is called; later calls do nothing.
    virtual void prepare() = 0;
    virtual bool started() const = 0;
    // How many of the lists' compilations have ended, successfully or not: 0, 1 or 2.
    virtual int finished() const = 0;
    bool isReady() const { return finished() == 2; }
};

} // namespace trellisbay::web
