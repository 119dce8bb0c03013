// gettext for the tests that check translated texts.
#pragma once

namespace trellisbay::testing {

// Points gettext at the build's compiled catalogues (TRELLISBAY_LOCALEDIR) under a UTF-8 locale. False when
// the variable is not set.
bool useBuildCatalogues();

// Switches the language that texts are looked up in (nullptr: the locale's own), dropping gettext's cached
// lookups.
void switchLanguage(const char* language);

} // namespace trellisbay::testing
