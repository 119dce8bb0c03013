/*
 * Carries a page's notifications to the application and clicks back to the page. The page script
 * numbers each notification n1, n2 and so on, and dispatches it as JSON in a DOM event; the relay
 * parses that and posts the object to the handler, whose body readBridgeMessage turns into a
 * checked PageNotification. A click goes the other way: the text from notificationClickScript, run
 * in the page's own world, looks the id up in the page script's registry and fires the click event
 * there. installBridge has to come before the page loads, since both scripts run at document
 * start.
 */
#include "web/notification_bridge.h"

#include "platform/gobject_ref.h"
#include "web/script_text.h"

namespace trellisbay::web {

using platform::GRef;

namespace {

// Runs in the page's own world at document start, so that the page's code sees the replaced interfaces.
// It cannot reach the handler: it dispatches each message as a DOM event on the top document, which the
// relay picks up in the bridge world.
constexpr const char* kPageScript = R"JS((function () {
    'use strict';
    const doc = document;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const NativeCustomEvent = CustomEvent;
    const stringify = JSON.stringify;
    const registry = new Map();
    let counter = 0;

    // Cuts to a number of UTF-16 code units without leaving half a surrogate pair behind.
    function cut(text, limit) {
        if (text.length <= limit)
            return text;
        let end = limit;
        const last = text.charCodeAt(end - 1);
        if (last >= 0xD800 && last <= 0xDBFF)
            end -= 1;
        return text.slice(0, end);
    }

    function send(title, options) {
        counter += 1;
        const id = 'n' + counter;
        const opts = options || {};
        const message = {
            type: 'notification',
            id: id,
            title: cut(title ? String(title) : '', 300),
            body: cut(opts.body ? String(opts.body) : '', 1000)
        };
        dispatch.call(doc, new NativeCustomEvent('trellisbay-notification', { detail: stringify(message) }));
        return id;
    }

    class TrellisbayNotification extends EventTarget {
        #id;
        constructor(title, options) {
            super();
            this.title = title ? String(title) : '';
            this.body = options && options.body ? options.body : '';
            this.tag = options && options.tag ? options.tag : '';
            this.data = options ? options.data : undefined;
            this.onclick = null;
            this.onclose = null;
            this.onshow = null;
            this.onerror = null;
            this.#id = send(title, options);
            registry.set(this.#id, this);
            setTimeout(() => {
                const event = new Event('show');
                if (typeof this.onshow === 'function')
                    this.onshow(event);
                this.dispatchEvent(event);
            }, 0);
        }
        close() {
            if (!registry.delete(this.#id))
                return;
            const event = new Event('close');
            if (typeof this.onclose === 'function')
                this.onclose(event);
            this.dispatchEvent(event);
        }
        static get permission() { return 'granted'; }
        static requestPermission(callback) {
            if (typeof callback === 'function')
                callback('granted');
            return Promise.resolve('granted');
        }
        static get maxActions() { return 0; }
    }

    Object.defineProperty(window, '__trellisbayNotificationClick', {
        value: function (id) {
            const notification = registry.get(String(id));
            if (!notification)
                return;
            const event = new Event('click', { cancelable: true });
            if (typeof notification.onclick === 'function')
                notification.onclick(event);
            notification.dispatchEvent(event);
        }
    });

    Object.defineProperty(window, 'Notification', {
        value: TrellisbayNotification, writable: true, configurable: true, enumerable: false
    });

    if (window.ServiceWorkerRegistration) {
        const proto = ServiceWorkerRegistration.prototype;
        proto.showNotification = function (title, options) {
            send(title, options);
            return Promise.resolve();
        };
        proto.getNotifications = function () { return Promise.resolve([]); };
    }

    if (navigator.permissions && typeof navigator.permissions.query === 'function') {
        const ownQuery = navigator.permissions.query.bind(navigator.permissions);
        navigator.permissions.query = function (descriptor) {
            if (descriptor && descriptor.name === 'notifications') {
                return Promise.resolve({
                    state: 'granted', status: 'granted', onchange: null,
                    addEventListener: function () {}, removeEventListener: function () {}
                });
            }
            return ownQuery(descriptor);
        };
    }
})();
)JS";

// Runs in the bridge world of the top frame only, the one world that holds the handler. It relays what
// the top document dispatches; the parse runs on this world's own JSON, out of the page's reach.
constexpr const char* kRelayScript = R"JS((function () {
    'use strict';
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.trellisbay;
    if (!handler)
        return;
    document.addEventListener('trellisbay-notification', function (event) {
        if (typeof event.detail !== 'string')
            return;
        let message;
        try {
            message = JSON.parse(event.detail);
        } catch (error) {
            return;
        }
        handler.postMessage(message);
    });
})();
)JS";

// Takes the property only when it already is a JavaScript string. A number, a null or a missing
// property gives nothing, where a plain conversion would yield text such as "undefined".
std::optional<std::string> stringProperty(JSCValue* object, const char* name)
{
    // The getter hands over a full reference; adopting it without adding another releases the
    // value on both ways out.
    auto value = GRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    // The conversion allocates a new C string, so the text is copied and the original freed with
    // g_free.
    gchar* text = jsc_value_to_string(value.get());
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

} // namespace

void installBridge(WebKitUserContentManager* manager)
{
    // The two null arguments are the allow and block lists of addresses: with neither, the script
    // goes into the top document whatever its address.
    WebKitUserScript* page = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, page);
    // The manager keeps its own reference to the script, so the one from the constructor is
    // dropped here.
    webkit_user_script_unref(page);

    // The world named here must be the one the handler is registered for below. In any other world
    // the relay finds no handler, returns at once and never listens for the page's events.
    WebKitUserScript* relay
        = webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorldName, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(relay);

    // The relay script spells the handler's name out as messageHandlers.trellisbay, so a change to
    // kBridgeHandlerName has to be made there too.
    webkit_user_content_manager_register_script_message_handler(
        manager, kBridgeHandlerName, kBridgeWorldName);
}

void removeBridge(WebKitUserContentManager* manager)
{
    // Handlers are kept per world, so the name and world must be the same pair that installBridge
    // registered.
    webkit_user_content_manager_unregister_script_message_handler(
        manager, kBridgeHandlerName, kBridgeWorldName);
    // Pop-ups share their opener's content manager, so this takes the scripts away from them as
    // well.
    webkit_user_content_manager_remove_all_scripts(manager);
}

std::optional<PageNotification> readBridgeMessage(JSCValue* body)
{
    // Arrays and functions count as objects in JavaScript, so the object test alone would let them
    // through.
    if (!body || !jsc_value_is_object(body) || jsc_value_is_array(body) || jsc_value_is_function(body))
        return std::nullopt;
    // The values fill PageNotificationMessage by position, so their order must follow its fields.
    // An absent one is passed on as nothing: readPageNotification refuses a missing type or id but
    // takes a missing title or body as empty.
    return readPageNotification({ stringProperty(body, "type"), stringProperty(body, "id"),
        stringProperty(body, "title"), stringProperty(body, "body") });
}

std::string notificationClickScript(std::string_view id)
{
    // The id came from the page, so it goes in as a string literal and not as bare script text.
    // The test before && lets the script end quietly in a document where the page script has not
    // defined the function.
    return "window.__trellisbayNotificationClick && window.__trellisbayNotificationClick("
        + scriptStringLiteral(id) + ")";
}

const char* bridgePageScript()
{
    return kPageScript;
}

const char* bridgeRelayScript()
{
    return kRelayScript;
}

} // namespace trellisbay::web
