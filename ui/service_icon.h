// The square icon of a service type: its symbol in white on the colour of the type's category,
// grey and faded when dimmed. Hidden from assistive technology: the service's name says it all.
#pragma once

#include <gtkmm.h>

#include "model/service_type.h"
#include "ui/class_template.h"

namespace trellisbay::ui {

class ServiceIcon : public TemplatedView, public Gtk::Box {
public:
    // A managed icon `size` pixels square.
    static ServiceIcon* create(const model::ServiceType& type, int size, bool dimmed = false);

    ServiceIcon();

    void show(const model::ServiceType& type, int size, bool dimmed);

    // The CSS class that gives a category its colour.
    static const char* categoryClass(model::ServiceType::Category category);

private:
    // Template child.
    Gtk::Image* symbol_ = nullptr;
    const char* categoryClass_ = nullptr;
};

} // namespace trellisbay::ui
