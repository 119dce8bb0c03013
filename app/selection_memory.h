// The service last shown in each realm, so that going back to a realm shows it again. In memory only.
#pragma once

#include <optional>
#include <unordered_map>

#include "model/app_config.h"
#include "model/uuid.h"

namespace trellisbay::app {

class SelectionMemory {
public:
    // The realm is left while this service is shown; the ids are taken as they are.
    void leave(const model::Uuid& realmId, const model::Uuid& serviceId) { last_[realmId] = serviceId; }
    // The service to show on entering the realm: the remembered one while the realm still holds it,
    // else its first service, else none.
    std::optional<model::Uuid> serviceToShow(const model::Realm& realm) const;

private:
    // Entries are never removed; one whose service has left its realm is ignored when read.
    std::unordered_map<model::Uuid, model::Uuid> last_;
};

} // namespace trellisbay::app
