"""Walks the AT-SPI tree of a freshly started Kelvara window and checks the
names and descriptions a screen reader gets. Run through check-accessibility,
which gives it a display and a session bus."""

import subprocess
import sys
import time

import pyatspi

# Control kinds a user operates; each must be named.
OPERATED = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_LIST,
    pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
}

# (role, name, beginning of the description or None)
EXPECTED = [
    (pyatspi.ROLE_TREE, "Files to convert", "Drag and drop files here."),
    (pyatspi.ROLE_TREE, "Sizes of the listed pictures", "Drag and drop files here."),
    (pyatspi.ROLE_TEXT, "Height:", "Height of every written picture"),
    (pyatspi.ROLE_TEXT, "Width:", "Width of every written picture"),
    (pyatspi.ROLE_TEXT, "Output folder", None),
    (pyatspi.ROLE_PUSH_BUTTON, "Choose the output folder", None),
    (pyatspi.ROLE_PUSH_BUTTON, "Start Converting", None),
    (pyatspi.ROLE_PUSH_BUTTON, "Add Image File(s)", None),
    (pyatspi.ROLE_PUSH_BUTTON, "About Kelvara", None),
    (pyatspi.ROLE_PROGRESS_BAR, "Progress", None),
    (pyatspi.ROLE_LABEL, "Background colour", "red "),
    (pyatspi.ROLE_COMBO_BOX, "Same as picture", "The format every picture is written in"),
    (pyatspi.ROLE_SPIN_BUTTON, "Quality (JPEG, WebP)", "JPEG and WebP quality"),
    (pyatspi.ROLE_CHECK_BOX, "Centre", "The picture at the centre of the canvas"),
    (pyatspi.ROLE_CHECK_BOX, "Transparent background", "PNG, TIFF, WebP and GIF"),
    (pyatspi.ROLE_CHECK_BOX, "Strip photo details", "Leave out EXIF"),
]


def find_application(name, seconds, program):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and program.poll() is None:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name.lower() == name:
                if application.childCount > 0:
                    return application
        time.sleep(0.5)
    return None


def walk(node, depth=0):
    yield node, depth
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def main():
    program = sys.argv[1]
    window = subprocess.Popen([program])
    try:
        # Generous: on a loaded machine start-up and the bus take their time.
        application = find_application("kelvara", 240, window)
        if application is None:
            if window.poll() is not None:
                # The display or the bus went wrong, not the window: set-up.
                print("the program ended with %s before it appeared" % window.returncode)
                return 4
            print("FAIL: no accessible application named kelvara appeared")
            return 3
        time.sleep(1)  # the window fills its lists and boxes at start
        nodes = [(node.getRole(), node.name, node.description, depth, node.getRoleName())
                 for node, depth in walk(application)]
        failures = 0
        for role, name, description, depth, role_name in nodes:
            print("%s%s: %r%s" % ("  " * depth, role_name, name,
                                  (" - %r" % description) if description else ""))
        for role, name, description, _, role_name in nodes:
            if role in OPERATED and not name.strip():
                print("FAIL: a %s has no name" % role_name)
                failures += 1
            if "&" in name.replace("& ", ""):
                print("FAIL: %r shows its mnemonic marker" % name)
                failures += 1
        for role, name, description in EXPECTED:
            found = [n for n in nodes if n[0] == role and n[1] == name]
            if not found:
                print("FAIL: no %s named %r" % (role, name))
                failures += 1
            elif description and not any(n[2].startswith(description) for n in found):
                print("FAIL: %r has the description %r" % (name, found[0][2]))
                failures += 1
            else:
                print("ok: %s %r" % (role, name))
        print("%d failure(s)" % failures if failures else "accessibility checks passed")
        return 3 if failures else 0
    finally:
        window.terminate()
        try:
            window.wait(10)
        except subprocess.TimeoutExpired:
            window.kill()


sys.exit(main())
