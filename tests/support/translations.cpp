/*
 * Binds the text domain to the build's compiled catalogues and changes the lookup language through
 * the LANGUAGE variable.
 */
#include "support/translations.h"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>

namespace trellisbay::testing {

bool useBuildCatalogues()
{
    const char* localeDir = std::getenv("TRELLISBAY_LOCALEDIR");
    if (!localeDir)
        return false;
    std::setlocale(LC_ALL, "C.UTF-8");
    bindtextdomain("trellisbay", localeDir);
    bind_textdomain_codeset("trellisbay", "UTF-8");
    return true;
}

void switchLanguage(const char* language)
{
    if (language)
        g_setenv("LANGUAGE", language, TRUE);
    else
        g_unsetenv("LANGUAGE");
    // Setting the current domain again, under the same name, makes gettext look texts up afresh;
    // the changed variable alone does not.
    textdomain(textdomain(nullptr));
}

} // namespace trellisbay::testing
