// The one function the module trellisbay-web exports; the program finds it with g_module_symbol.
#include <gmodule.h>

#include "web/webkit_engine.h"

extern "C" G_MODULE_EXPORT trellisbay::web::WebEngine* trellisbay_web_engine()
{
    static trellisbay::web::WebKitEngine engine;
    return &engine;
}
