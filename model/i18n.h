// Localisation lookup shared by every layer: English text as key, German in po/de.po.
#pragma once

#include <libintl.h>

namespace trellisbay {

inline const char* tr(const char* english)
{
    return dgettext("trellisbay", english);
}

} // namespace trellisbay

// Marks a text for extraction without translating it where it stands.
#define N_(text) (text)
