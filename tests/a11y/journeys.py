#!/usr/bin/python3
"""End-to-end journeys through the real program's accessibility tree; one per ctest test (a11y_<name>).

    tests/env/run-with-peers /usr/bin/python3 tests/a11y/journeys.py lock_unlock --program build/test/trellisbay \
        --password-tool build/test/tests/a11y/a11y_app_password_tool
"""

import os
import sys
import time

import pyatspi

from harness import (BUTTONS, FIELDS, MENU_ITEMS, ROWS, JourneyFailed, Skipped, describe, find, own_actions,
                     find_all, focused, has_state, is_reachable, log, name_of, new_id, path_of, role_of, run,
                     wait_for, walk)

PASSWORD = "harbour lights 7"

OFFICE, HOME = new_id(), new_id()
CHAT = new_id()
TEAM_CHAT, STANDUP, WIKI, NOTES, RECIPES = (new_id() for _ in range(5))


def page(name):
    port = os.environ.get("TRELLISBAY_TEST_HTTP_PORT", "9")
    return f"http://127.0.0.1:{port}/{name}"


def service(service_id, name, group=None):
    record = {"id": service_id, "typeID": "custom", "name": name, "customURL": page("index.html"),
              "isEnabled": True, "dataStoreID": new_id()}
    if group:
        record["groupID"] = group
    return record


def two_realms():
    """Two realms; the first has a group of two services and one outside it."""
    return {
        "version": 1,
        "acceptedDisclaimer": True,
        "selectedRealmID": OFFICE,
        "selectedServiceID": WIKI,
        "realms": [
            {"id": OFFICE, "name": "Harbour Office", "symbol": "building.2.fill", "colorHex": "3D9BE9",
             "groups": [{"id": CHAT, "name": "Chat", "isCollapsed": False}],
             "services": [service(TEAM_CHAT, "Team chat", CHAT), service(STANDUP, "Standup", CHAT),
                          service(WIKI, "Wiki")]},
            {"id": HOME, "name": "Home", "symbol": "house.fill", "colorHex": "E9A13D", "groups": [],
             "services": [service(NOTES, "Notes"), service(RECIPES, "Recipes")]},
        ],
    }


def switched_off(config):
    for realm in config["realms"]:
        for record in realm["services"]:
            record["isEnabled"] = False
    return config


def realm_of(config, realm_id):
    return next(r for r in config["realms"] if r["id"].upper() == realm_id)


def same_id(a, b):
    return a is not None and b is not None and a.upper() == b.upper()


def main_menu(program):
    return find(program.window, BUTTONS, "Main Menu")


# --- the lock ---------------------------------------------------------------------------------------

# What the lock screen offers; beside it only the window's own controls may be reached.
LOCK_SCREEN = {"Trellisbay password", "Unlock", "Forgot password?"}
WINDOW_CONTROLS = {"Close", "Minimize", "Maximize", "Restore"}
SERVICE_NAMES = ("Team chat", "Standup", "Wiki", "Notes", "Recipes")
SECRETS = ("Harbour Office",) + SERVICE_NAMES


def assert_locked(program):
    field = wait_for("the lock screen's password field",
                     lambda: find(program.window, FIELDS, "Trellisbay password"))
    for window in program.windows():
        for node in walk(window):
            name = name_of(node)
            if is_reachable(node) and name not in LOCK_SCREEN | WINDOW_CONTROLS:
                raise JourneyFailed(f"{describe(node)} can be reached behind the lock")
            if any(secret in name for secret in SECRETS):
                raise JourneyFailed(f"{describe(node)} can be read behind the lock")
            if node is not window and role_of(node) == pyatspi.ROLE_TEXT and any(
                    secret in text_of(node) for secret in SECRETS):
                raise JourneyFailed(f"{describe(node)} shows the user's data behind the lock")
    if not is_reachable(field):
        raise JourneyFailed("the password field cannot be reached on the lock screen")
    return field


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def unlock(program, field, password):
    wait_for("the focus in the password field", lambda: has_state(field, pyatspi.STATE_FOCUSED))
    program.type_text(password)
    unlock_button = wait_for("Unlock to be pressable once a password is typed",
                             lambda: next((b for b in find_all(program.window, BUTTONS, "Unlock")
                                           if is_reachable(b)), None))
    log(f"typed; {describe(unlock_button)} is pressable")
    program.key("Return")


def lock_unlock(program):
    """Opens locked and unlocks with the application password; locks by the shortcut while the menu is
    open, and through the menu; a wrong password keeps it locked."""
    program.write_config(two_realms())
    program.set_app_password(PASSWORD)
    program.start()

    # The lock is on when the program starts: nothing but the lock screen shows.
    unlock(program, assert_locked(program), PASSWORD)
    wait_for("the window back once unlocked", lambda: main_menu(program) and find(
        program.window, FIELDS, "Trellisbay password") is None)

    # A menu open at the moment of locking goes with everything else.
    program.press(main_menu(program))
    wait_for("the open menu", lambda: lock_item(program))
    program.key("ctrl+shift+l")
    field = assert_locked(program)
    if lock_item(program) is not None:
        raise JourneyFailed("the menu stays open behind the lock")
    unlock(program, field, PASSWORD)
    wait_for("the window back", lambda: main_menu(program) and find(
        program.window, FIELDS, "Trellisbay password") is None)

    # Lock through the menu.
    program.press(main_menu(program))
    choose_menu_item(program, wait_for("Lock Trellisbay in the open menu", lambda: lock_item(program)))
    field = assert_locked(program)

    # A wrong password keeps the lock and says so; the right one opens it.
    unlock(program, field, "not the password")
    wait_for("the lock screen to say the password was wrong",
             lambda: find(program.window, {pyatspi.ROLE_LABEL}, "Wrong password."))
    field = assert_locked(program)
    unlock_after_pause(program, field)
    wait_for("the window back after unlocking", lambda: main_menu(program) and find(
        program.window, FIELDS, "Trellisbay password") is None)


def lock_item(program):
    for window in program.windows():
        item = find(window, MENU_ITEMS | BUTTONS, "Lock Trellisbay")
        if item is not None:
            return item
    return None


def unlock_after_pause(program, field):
    # Return during the pause after a wrong password is held back; the button shows when it is over.
    wait_for("the focus in the password field", lambda: has_state(field, pyatspi.STATE_FOCUSED))
    program.type_text(PASSWORD)
    button = wait_for("Unlock after the pause", lambda: next(
        (b for b in find_all(program.window, BUTTONS, "Unlock") if is_reachable(b)), None), timeout=30)
    program.press(button)


def choose_menu_item(program, item):
    """Presses a menu item through its action, or moves the focus to it with the arrow keys."""
    if own_actions(item):
        program.press(item)
        return
    for _ in range(40):
        current = focused_anywhere(program)
        if current is not None and name_of(current) == name_of(item):
            program.key("Return")
            return
        before = path_of(current) if current is not None else None
        program.key("Down")
        wait_for("the focus to move in the menu", lambda: (lambda now: now is not None and path_of(
            now) != before)(focused_anywhere(program)), timeout=10)
    raise JourneyFailed(f"the arrow keys never reached {describe(item)}")


def focused_anywhere(program):
    for window in program.windows():
        node = focused(window)
        if node is not None:
            return node
    return None


# --- the keyboard -----------------------------------------------------------------------------------


def unnamed_focusables(program):
    """Controls that take the focus, by Tab, pointer or arrow keys, and do not say what they are. A
    scrolled container takes the focus only while nothing inside it can, and is named by what it holds."""
    containers = {pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER, pyatspi.ROLE_VIEWPORT}
    return [describe(n) for window in program.windows() for n in walk(window)
            if has_state(n, pyatspi.STATE_FOCUSABLE) and has_state(n, pyatspi.STATE_SENSITIVE)
            and role_of(n) not in containers and not name_of(n).strip()]


def tab_names(program):
    """Walks the whole window with Tab alone: every node that takes the focus says what it is.

    The services are switched off: a web page's own nodes are not part of the tree that GTK 4.8 offers,
    and WebKitGTK keeps Tab inside a page once the focus is there."""
    program.write_config(switched_off(two_realms()))
    program.start()
    wait_for("the Main Menu", lambda: main_menu(program))

    visited = []
    seen = set()
    current = focused_anywhere(program)
    for _ in range(200):
        before = path_of(current) if current is not None else None
        program.key("Tab")
        current = wait_for("Tab to move the focus", lambda: (lambda now: now if now is not None and path_of(
            now) != before else None)(focused_anywhere(program)), timeout=10)
        key = path_of(current)
        if key in seen:
            break
        seen.add(key)
        visited.append(current)
        log(f"Tab reaches {describe(current)}")
    else:
        raise JourneyFailed("Tab never came back to where it started")

    unnamed = [describe(n) for n in visited if not name_of(n).strip()]
    unnamed += [n for n in unnamed_focusables(program) if n not in unnamed]
    if unnamed:
        raise JourneyFailed("focusable nodes without an accessible name: " + ", ".join(unnamed))
    if not any(name_of(n) == "Main Menu" for n in visited):
        raise JourneyFailed("Tab never reached the Main Menu")


# --- the sidebar ------------------------------------------------------------------------------------


def sidebar_or_skip(program, realm_buttons=(), rows=()):
    """The window is shown once the Main Menu is; the sidebar's nodes are there with it or not at all."""
    wait_for("the Main Menu", lambda: main_menu(program))
    for name in realm_buttons:
        if find(program.window, BUTTONS, name) is None:
            raise Skipped(f"the window has no realm button {name!r} yet")
    for name in rows:
        if service_row(program, name) is None:
            raise Skipped(f"the window has no row {name!r} yet")


def row_names(program):
    """The services' names in the order their rows show; a row and the parts inside it that carry its
    name count once. Texts of labels are not names of rows."""
    names = []
    for node in walk(program.window):
        if role_of(node) == pyatspi.ROLE_LABEL:
            continue
        name = name_of(node).split(",")[0]
        if name in SERVICE_NAMES and (not names or names[-1] != name):
            names.append(name)
    return names


def service_row(program, name):
    """The row of a service: the node named "<name>" or "<name>, <state>", or the list row around it,
    which holds the selection and the focus."""
    for node in find_all(program.window, (), name_prefix=name):
        if role_of(node) == pyatspi.ROLE_LABEL:
            continue
        row = node
        for _ in range(3):
            if role_of(row) in ROWS:
                return row
            row = row.parent
            if row is None:
                break
        return node
    return None


def switch_realm_and_service(program):
    """Switches realm by its button and by Ctrl+Alt+<n>, and the service by its row."""
    program.write_config(two_realms())
    program.start()
    sidebar_or_skip(program, realm_buttons=["Home", "Harbour Office"], rows=["Wiki"])

    program.press(find(program.window, BUTTONS, "Home"))
    notes = wait_for("the rows of Home", lambda: service_row(program, "Notes"))
    wait_for("Home stored as the selected realm", lambda: same_id(program.config().get("selectedRealmID"), HOME))
    if service_row(program, "Wiki") is not None:
        raise JourneyFailed("the rows of Harbour Office still show in Home")

    program.press(notes)
    wait_for("Notes selected", lambda: has_state(service_row(program, "Notes"), pyatspi.STATE_SELECTED))
    wait_for("Notes stored as the selected service",
             lambda: same_id(program.config().get("selectedServiceID"), NOTES))

    program.key("ctrl+alt+1")
    wait_for("the rows of Harbour Office after Ctrl+Alt+1", lambda: service_row(program, "Wiki"))
    wait_for("Harbour Office pressed in the realm bar", lambda: has_state(
        find(program.window, BUTTONS, "Harbour Office"), pyatspi.STATE_PRESSED) or has_state(
        find(program.window, BUTTONS, "Harbour Office"), pyatspi.STATE_CHECKED))
    wait_for("Harbour Office stored as the selected realm",
             lambda: same_id(program.config().get("selectedRealmID"), OFFICE))


def group_header(program, name):
    for node in find_all(program.window, (), name=name):
        if has_state(node, pyatspi.STATE_EXPANDABLE) or has_state(node, pyatspi.STATE_EXPANDED):
            return node
    return None


def fold_group_restart(program):
    """Folds a group, finds it folded in config.json, and still folded after a restart."""
    program.write_config(two_realms())
    program.start()
    sidebar_or_skip(program, rows=["Team chat"])
    header = wait_for("the group header Chat", lambda: group_header(program, "Chat"), timeout=5)
    if not has_state(header, pyatspi.STATE_EXPANDED):
        raise JourneyFailed("the group Chat starts folded although it is stored open")

    program.press(header)
    wait_for("Chat folded", lambda: not has_state(group_header(program, "Chat"), pyatspi.STATE_EXPANDED))
    wait_for("the rows of Chat hidden", lambda: service_row(program, "Team chat") is None)
    wait_for("Chat stored folded", lambda: realm_of(program.config(), OFFICE)["groups"][0].get("isCollapsed"))

    program.stop()
    program.start()
    wait_for("the Main Menu after the restart", lambda: main_menu(program))
    header = wait_for("the group header Chat after the restart", lambda: group_header(program, "Chat"))
    if has_state(header, pyatspi.STATE_EXPANDED) or service_row(program, "Team chat") is not None:
        raise JourneyFailed("Chat is open again after the restart")
    if service_row(program, "Wiki") is None:
        raise JourneyFailed("the service outside the group went with the fold")


def move_service(program):
    """Moves a service down with Alt+Down and finds it moved in config.json.

    The services are switched off, so that selecting the row shows no page that takes the focus."""
    program.write_config(switched_off(two_realms()))
    program.start()
    sidebar_or_skip(program, rows=["Team chat"])

    program.press(service_row(program, "Team chat"))
    wait_for("Team chat selected and focused", lambda: has_state(service_row(program, "Team chat"),
                                                                  pyatspi.STATE_FOCUSED))
    program.key("alt+Down")

    def order():
        return [s["id"].upper() for s in realm_of(program.config(), OFFICE)["services"]]

    wait_for("Team chat stored below Standup", lambda: order().index(TEAM_CHAT) > order().index(STANDUP))
    rows = row_names(program)
    if [r for r in rows if r in ("Team chat", "Standup")] != ["Standup", "Team chat"]:
        raise JourneyFailed(f"the rows show {rows} after the move")
    if not has_state(service_row(program, "Team chat"), pyatspi.STATE_FOCUSED):
        raise JourneyFailed("the moved row lost the focus")


# --- the first run and the sheets ------------------------------------------------------------------

DISCLAIMER, OFFER, ADD_SERVICE = "Before you start", "App lock", "Add a service"
SHEETS = (DISCLAIMER, OFFER, ADD_SERVICE, "Settings", "Service settings", "Trellisbay password")


def window_titled(program, title):
    return next((w for w in program.windows() if name_of(w) == title), None)


def sheets_shown(program):
    return [name_of(w) for w in program.windows() if name_of(w) in SHEETS]


def focus_moved(window, before):
    now = focused(window)
    return now if now is not None and path_of(now) != before else None


def choice(window, name):
    """A radio or check choice by name: the node that holds the checked state."""
    roles = {pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON}
    return find(window, roles, name)


def first_run(program):
    """The disclaimer shows first and Escape leaves it; accepted, the lock offer follows; No lock closes
    it; both answers are stored, and a restart shows neither sheet."""
    config = two_realms()
    del config["acceptedDisclaimer"]
    program.write_config(config)
    program.settings["offered-app-lock"] = "false"
    program.start()

    disclaimer = wait_for("the disclaimer", lambda: window_titled(program, DISCLAIMER))
    if window_titled(program, OFFER) is not None:
        raise JourneyFailed("the lock offer shows beside the disclaimer")
    accept = wait_for("the disclaimer's accept button", lambda: find(disclaimer, BUTTONS, "I understand and accept"))
    before = path_of(focused(disclaimer)) if focused(disclaimer) is not None else None
    program.key("Escape", window=DISCLAIMER)
    # Tab after Escape: once the focus has moved, Escape has been handled.
    program.key("Tab", window=DISCLAIMER)
    wait_for("Tab to move the focus in the disclaimer", lambda: focus_moved(disclaimer, before), timeout=10)
    if window_titled(program, DISCLAIMER) is None:
        raise JourneyFailed("Escape closed the disclaimer")
    if program.config().get("acceptedDisclaimer"):
        raise JourneyFailed("Escape stored the disclaimer as accepted")

    program.press(accept)
    offer = wait_for("the lock offer once the disclaimer is accepted", lambda: window_titled(program, OFFER))
    wait_for("the disclaimer gone", lambda: window_titled(program, DISCLAIMER) is None)
    wait_for("the acceptance stored", lambda: program.config().get("acceptedDisclaimer") is True)

    no_lock = wait_for("the choice No lock", lambda: choice(offer, "No lock"))
    program.press(no_lock)
    wait_for("No lock chosen", lambda: has_state(choice(offer, "No lock"), pyatspi.STATE_CHECKED))
    program.press(wait_for("Continue pressable", lambda: next(
        (b for b in find_all(offer, BUTTONS, "Continue") if is_reachable(b)), None)))
    wait_for("the lock offer gone", lambda: window_titled(program, OFFER) is None)
    wait_for("the offer stored as made", lambda: program.stored_settings().get("offered-app-lock") == "true")
    if program.stored_settings().get("app-lock", "false") != "false":
        raise JourneyFailed("No lock switched the app lock on")

    program.stop()
    stored = program.config()
    if stored.get("acceptedDisclaimer") is not True:
        raise JourneyFailed("config.json lost the acceptance on quitting")
    if [r["name"] for r in stored["realms"]] != ["Harbour Office", "Home"]:
        raise JourneyFailed(f"the realms changed through the first run: {stored['realms']}")

    program.start()
    wait_for("the Main Menu after the restart", lambda: main_menu(program))
    # The add-service sheet shows only once no first-run sheet is up: its arrival says they are not.
    program.key("ctrl+n")
    wait_for("the add-service sheet after the restart", lambda: window_titled(program, ADD_SERVICE))
    if sheets_shown(program) != [ADD_SERVICE]:
        raise JourneyFailed(f"after the restart the sheets {sheets_shown(program)} show")


NEW_SERVICE = "LinkedIn Messaging"


def add_service(program):
    """Ctrl+N, a search that leaves one card, Return opens its form, Return adds it: the new service is
    selected and stored."""
    program.write_config(switched_off(two_realms()))
    program.start()
    sidebar_or_skip(program, rows=["Wiki"])

    program.key("ctrl+n")
    sheet = wait_for("the add-service sheet", lambda: window_titled(program, ADD_SERVICE))
    search = wait_for("the focus in Search", lambda: (lambda node: node if node is not None and name_of(
        node) == "Search" else None)(focused(sheet)))
    program.type_text("linkedin", window=ADD_SERVICE)
    wait_for("the search typed", lambda: text_of(search) == "linkedin")
    wait_for("one card left", lambda: [describe(n) for n in find_all(sheet, BUTTONS) if NEW_SERVICE in name_of(
        n)] and not any(name_of(n).startswith("Custom") for n in find_all(sheet, BUTTONS)))
    program.key("Return", window=ADD_SERVICE)
    add = wait_for("the form of the card", lambda: find(sheet, BUTTONS, "Add"))
    wait_for("Add pressable", lambda: is_reachable(add))
    # The name comes filled in from the catalogue; Return in the form is Add.
    program.key("Return", window=ADD_SERVICE)
    wait_for("the sheet closed once added", lambda: window_titled(program, ADD_SERVICE) is None)
    row = wait_for("the new service's row", lambda: service_row(program, NEW_SERVICE))
    wait_for("the new service selected", lambda: has_state(service_row(program, NEW_SERVICE),
                                                           pyatspi.STATE_SELECTED))
    if not has_state(row, pyatspi.STATE_SELECTED):
        raise JourneyFailed("the new row is not selected")

    program.stop()
    stored = program.config()
    added = [s for s in realm_of(stored, OFFICE)["services"] if s.get("typeID") == "linkedin"]
    if len(added) != 1 or added[0].get("name") != NEW_SERVICE:
        raise JourneyFailed(f"config.json holds {added} for the new service")
    if not same_id(stored.get("selectedServiceID"), added[0]["id"].upper()):
        raise JourneyFailed("config.json does not hold the new service as the selected one")
    if len(realm_of(stored, HOME)["services"]) != 2:
        raise JourneyFailed("the new service went into the other realm too")


# Shortcuts that open something or change what shows; behind the lock none may act.
LOCKED_SHORTCUTS = ("ctrl+n", "ctrl+shift+n", "ctrl+comma", "ctrl+alt+comma", "ctrl+alt+n", "ctrl+1", "ctrl+2",
                    "ctrl+alt+1", "ctrl+alt+2", "F9", "ctrl+Tab", "ctrl+shift+Tab", "ctrl+r", "ctrl+bracketleft")


def password_lock_shortcuts(program):
    """Locked by Ctrl+Shift+L, the app's shortcuts open nothing and change nothing; unlocked, the window
    is back as it was and nothing opens late."""
    program.write_config(switched_off(two_realms()))
    program.set_app_password(PASSWORD)
    program.start()
    unlock(program, assert_locked(program), PASSWORD)
    wait_for("the window back once unlocked", lambda: main_menu(program) and find(
        program.window, FIELDS, "Trellisbay password") is None)
    sidebar_or_skip(program, rows=["Wiki"])

    program.key("ctrl+shift+l")
    field = assert_locked(program)
    wait_for("the focus in the password field", lambda: has_state(field, pyatspi.STATE_FOCUSED))
    for shortcut in LOCKED_SHORTCUTS:
        program.key(shortcut)
    # Typed after the shortcuts, the password arrives once they have all been handled.
    program.type_text(PASSWORD)
    wait_for("the password typed after the shortcuts", lambda: text_length(field) == len(PASSWORD))
    if sheets_shown(program):
        raise JourneyFailed(f"the shortcuts opened {sheets_shown(program)} behind the lock")
    if len(program.windows()) != 1:
        raise JourneyFailed(f"windows show behind the lock: {[describe(w) for w in program.windows()]}")
    field = assert_locked(program)
    program.key("Return")
    wait_for("the window back", lambda: main_menu(program) and find(
        program.window, FIELDS, "Trellisbay password") is None)

    # The window as it was: the sidebar, the realm and the service; the menu's popover comes after
    # anything the shortcuts could have left to open.
    wait_for("the sidebar back", lambda: service_row(program, "Wiki"))
    program.press(main_menu(program))
    wait_for("the open menu", lambda: lock_item(program))
    if sheets_shown(program):
        raise JourneyFailed(f"{sheets_shown(program)} opened after the unlock")
    stored = program.config()
    if not same_id(stored.get("selectedRealmID"), OFFICE) or not same_id(stored.get("selectedServiceID"), WIKI):
        raise JourneyFailed("the shortcuts behind the lock changed the selection")


def text_length(node):
    try:
        return node.queryText().characterCount
    except Exception:
        return -1


# --- the mail view ----------------------------------------------------------------------------------

MAIL_USER = "mailjourney@localhost"
MAIL = new_id()


def deliver(folder, raw):
    """A message put straight into a folder of the journey's Dovecot user, as a delivery agent does."""
    maildir = os.path.join(os.environ["TRELLISBAY_TEST_IMAP_HOMES"], MAIL_USER, "Maildir")
    if folder != "INBOX":
        maildir = os.path.join(maildir, "." + folder)
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    path = os.path.join(maildir, "new", f"{time.time_ns()}.{os.getpid()}.journey")
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(raw)
    if os.geteuid() == 0:
        for owned in (maildir, *(os.path.join(maildir, sub) for sub in ("cur", "new", "tmp")), path):
            os.chown(owned, 65534, 65534)


def mail_config():
    account = {"displayName": "Ann", "email": "ann@example.org", "username": MAIL_USER,
               "imapHost": "localhost", "imapPort": int(os.environ["TRELLISBAY_TEST_IMAP_PORT"]),
               "smtpHost": "localhost", "smtpPort": int(os.environ["TRELLISBAY_TEST_SMTP_PORT"]),
               "checkInterval": 5}
    return {
        "version": 1,
        "acceptedDisclaimer": True,
        "selectedRealmID": OFFICE,
        "selectedServiceID": MAIL,
        "realms": [
            {"id": OFFICE, "name": "Harbour Office", "symbol": "building.2.fill", "colorHex": "3D9BE9",
             "groups": [],
             "services": [service(WIKI, "Wiki"),
                          {"id": MAIL, "typeID": "imap", "name": "Harbour mail", "isEnabled": True,
                           "dataStoreID": new_id(), "mail": account}]},
        ],
    }


def pick_folder(program, title):
    """Opens the folder chooser and moves through its list from the keyboard to the folder of that title."""
    chooser = wait_for("the folder chooser", lambda: find(program.window, {pyatspi.ROLE_COMBO_BOX}, "Folder"))
    program.press(wait_for("the chooser's button", lambda: find(chooser, BUTTONS, "Folder")))
    wait_for(f"the folder {title!r} offered", lambda: find(program.window, {pyatspi.ROLE_LABEL}, title))
    wait_for("the focus in the chooser's list", lambda: focused(program.window))
    program.key("Home")
    current = None
    for _ in range(30):
        before = current
        current = wait_for("the focus in the chooser's list", lambda: (lambda node: node if node is not None and
                           path_of(node) != (path_of(before) if before is not None else None) else None)(
                               focused(program.window)))
        if find(current, {pyatspi.ROLE_LABEL}, title) is not None:
            program.key("Return")
            wait_for(f"{title!r} chosen", lambda: find(chooser, {pyatspi.ROLE_LABEL}, title))
            return
        program.key("Down")
    raise JourneyFailed(f"the folder {title!r} never took the focus in the chooser")


def message_row(program, subject):
    """The row of the message list whose name holds the subject."""
    for node in walk(program.window):
        if subject in name_of(node) and role_of(node) != pyatspi.ROLE_LABEL:
            row = node
            for _ in range(3):
                if role_of(row) in ROWS:
                    return row
                row = row.parent
            return node
    return None


def mail_reply(program):
    """Opens the mail service, picks a folder, opens a message, replies, sends, and finds it in Sent."""
    subject = f"Ferry times {time.time_ns()}"
    deliver("Travel", "From: Bob <bob@example.org>\r\nTo: Ann <ann@example.org>\r\nSubject: " + subject
            + "\r\nDate: Thu, 31 Dec 2026 10:00:00 +0100\r\nMessage-ID: <ferry@example.org>\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\nWhen does the last ferry leave?\r\n")
    program.write_config(mail_config())
    program.set_mail_password(MAIL, os.environ["TRELLISBAY_TEST_IMAP_PASSWORD"])
    os.environ["SSL_CERT_FILE"] = os.environ["TRELLISBAY_TEST_CA_FILE"]
    program.start()
    wait_for("Check for new mail", lambda: find(program.window, BUTTONS, "Check for new mail"))

    pick_folder(program, "Travel")
    row = wait_for("the message in Travel", lambda: message_row(program, subject))
    unnamed = unnamed_focusables(program)
    if unnamed:
        raise JourneyFailed("focusable nodes of the mail view without an accessible name: " + ", ".join(unnamed))
    program.click(row)
    reply = wait_for("the reader's Reply", lambda: next(
        (b for b in find_all(program.window, BUTTONS, "Reply") if is_reachable(b)), None))
    wait_for("the message read", lambda: "unread" not in name_of(message_row(program, subject)))
    program.press(reply)

    def compose_window():
        return next((w for w in program.windows() if find(w, BUTTONS, "Send")), None)

    window = wait_for("the compose window", compose_window)
    # libadwaita 1.2 names an entry row by its title twice ("To To").
    to = wait_for("the To field", lambda: find(window, FIELDS, name_prefix=None, name="To")
                  or find(window, FIELDS, name="To To"))
    log(f"replying to {text_of(to)!r}")
    program.press(find(window, BUTTONS, "Send"))
    wait_for("the compose window closed once sent", lambda: compose_window() is None, timeout=60)

    pick_folder(program, "Sent")
    wait_for("the reply in Sent", lambda: message_row(program, "Re: " + subject), timeout=60)


JOURNEYS = {
    "lock_unlock": lock_unlock,
    "tab_names": tab_names,
    "switch_realm_and_service": switch_realm_and_service,
    "fold_group_restart": fold_group_restart,
    "move_service": move_service,
    "first_run": first_run,
    "add_service": add_service,
    "password_lock_shortcuts": password_lock_shortcuts,
    "mail_reply": mail_reply,
}

if __name__ == "__main__":
    sys.exit(run(JOURNEYS))
