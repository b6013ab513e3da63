#!/bin/sh
# The device code (core, config, writer, operations, transport), the
# command-line tool and the emulator never reach into the window, the pages
# or the widgets, nor include a Qt Widgets or Gui header: the command-line
# tool links them without any. None of them includes the real USB back ends
# (src/usb). Nothing below the window (pages, update check, widgets)
# includes src/app.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
found=$(grep -rnE '#include[[:space:]]*[<"](app/|pages/|widgets/|update/|Qt(Widgets|Gui)/|Q(Widget|Dialog|Application|MessageBox|Color|Font|Pixmap|Painter)\b)' \
    src/core src/config src/writer src/operations src/transport src/cli \
    sim/EmulatedWriter.* sim/EmulatedTransport.* sim/EmulatedNotifier.* sim/DemoFiles.* 2>/dev/null)
# The real USB back ends and the udev notifier (src/usb) sit on top of the
# device code and the emulator: kesto_usb links kesto_core, never the reverse.
found="$found$(grep -rnE '#include[[:space:]]*[<"]usb/' \
    src/core src/config src/writer src/operations src/transport \
    sim/EmulatedWriter.* sim/EmulatedTransport.* sim/EmulatedNotifier.* sim/DemoFiles.* 2>/dev/null)"
# The pages, the update check and the widgets are given what they need
# when they are made; none of them reaches up into the window.
found="$found$(grep -rnE '#include[[:space:]]*[<"]app/' src/pages src/update src/widgets 2>/dev/null)"
if [ -n "$found" ]; then
    echo "Includes across the layers:"
    echo "$found"
    echo "0 passed, 1 failed"
    exit 1
fi
echo "1 passed, 0 failed"
