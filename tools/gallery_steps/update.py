"""The update: the tour's own update service, the question before it is asked, the texts'
corrections and their wait window, the offer of a new version and its change log."""
import http.server
import os
import threading

from .driver import (MODULES, NotSeen, T, answer, choose, click, close_dialog, geometry, key_to, log, message,
                     problems, settled, shot, title, wait_for, wait_window, window, windows)
from .places import text_point

PENTATEUCH_VERSES = 5852  # Genesis 1:1 to Deuteronomy 34:12


class UpdateService(http.server.BaseHTTPRequestHandler):
    """A local update service: a newer version on offer, with a correction of the KJV's first verse."""
    SETUP = b"MZ" + b"\0" * 4094  # offered, never fetched: the tour does not start the download
    checks = 0

    def answer(self, body, status=200):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def reply(self):
        base = "http://127.0.0.1:%d" % self.server.server_port
        path = self.path.split("?")[0]
        if path == "/webupdate/check.php":
            # Each check offers a newer patch: the corrections are offered again when asked again.
            UpdateService.checks += 1
            self.answer(self.corrections().replace("patch=2", "patch=%d" % (1 + UpdateService.checks)))
        elif path == "/webupdate/info_en.php":
            self.answer("latest.version=9.8.7.6\r\ndate=2026-12-13\r\nbinary.url=%s/files/lexaro-setup.exe\r\n"
                        "binary.size=%d\r\ninfo.url=%s/webupdate/changes.php\r\n" % (base, len(self.SETUP), base))
        elif path == "/webupdate/changes.php":
            self.answer("<html><body><h3>Version 9.8.7.6</h3><ul><li>Corrections of the texts.</li></ul></body></html>")
        elif path == "/files/lexaro-setup.exe":
            self.answer(self.SETUP)
        else:
            self.answer("", 404)

    @staticmethod
    def corrections():
        """The service's corrections: the first verse of the KJV reworded, and the rest of the five
        books of Moses there and in the KJV+, and the last verse of two other texts, worded as they
        are. Each text is copied whole to be corrected and each verse is looked up in its index:
        less than that is over before the wait window reaches the screen (Wine shows a window's
        first painting when its program next waits for messages, or when the clip's next frame
        comes; the KJV's five books alone outlasted that once in two tours)."""
        def moses(file, encoding, first):
            with open(os.path.join(MODULES, file), "rb") as f:
                lines = f.read().decode(encoding).split("\n")
            return "".join("verse.%d=%s\r\n" % (i + 1, lines[i].rstrip("\r")) for i in range(first, PENTATEUCH_VERSES))
        return ("valid=true\r\n[app.update]\r\nlatest=9.8.7.6\r\n[text.kjv]\r\n"
                "verse.1=In the beginning God made the heavens and the earth.\r\n" + moses("kjv.ont", "cp1252", 1) +
                "patch=2\r\n[text.kjvs]\r\n" + moses("kjvs.ont", "utf-8-sig", 0) +
                "verse.31102=The grace<WG5485> of our<WG2257> Lord<WG2962> Jesus<WG2424> "
                "Christ<WG5547> <FI>be<Fi> with<WG3326> you<WG5216> all<WG3956>. Amen<WG281>.\r\n"
                "patch=2\r\n[text.rv1909]\r\nverse.31102=La gracia de nuestro Se\u00f1or Jesucristo sea "
                "con todos vosotros. Am\u00e9n.\r\npatch=2\r\n")

    def do_GET(self):
        self.reply()

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.reply()

    def log_message(self, *args):
        pass


SERVICE = []


def start_update_service():
    service = http.server.ThreadingHTTPServer(("127.0.0.1", 0), UpdateService)
    threading.Thread(target=service.serve_forever, daemon=True).start()
    SERVICE.append(service)
    return "http://127.0.0.1:%d" % service.server_port


def stop_update_service():
    for service in SERVICE:
        service.shutdown()
    SERVICE.clear()


TRIES = 3  # the updates asked for, at most, for the wait window to be seen drawn

# The update dialog's "View change log..." button, from the dialog's place and size.
UPDATE_CHANGE_LOG = lambda dx, dy, dw, dh: (dx + 90, dy + 164)  # noqa: E731


def update():
    # The corrections are over in a second or so: Wine puts the wait window's painting on the screen
    # when its clip's first frame comes, which a loaded machine can delay past the work's end. The
    # tour's service offers the corrections anew at each check (a newer patch), so the update is
    # asked for again, as its user can, until the window is seen drawn.
    for attempt in range(TRIES):
        click(*text_point())
        choose("f", 2)
        w = message(5)
        if not attempt:
            shot("message-update-question", "File > Auto update...: the question before the update service is asked")
        answer(w, "y")
        # The service offers a correction of the KJV's first verse before the new version.
        d = window("^Bible texts updates", 20)
        if not attempt:
            shot("dialog-text-corrections",
                 "the Bible texts' corrections from the update service, beside the current text")
        seen = wait_window("window-corrections-wait", "the wait window while the corrections are applied",
                           lambda: key_to(d, "Return"), last=attempt == TRIES - 1)
        offer = wait_for("the offer of the new version", lambda: next((v for v in windows(".") if v != T.main and (
            title(v).startswith("Auto update") or title(v) == "Lexaro")), None), 20)
        if seen or attempt == TRIES - 1:
            break
        log("the corrections' wait window was not seen drawn: the update is asked for again")
        if title(offer) == "Lexaro":
            answer(offer, "n")
        else:
            close_dialog("^Auto update", offer)
        settled()
    # Then the offer of the new version, and its dialog.
    if title(offer) == "Lexaro":
        shot("message-update-offer", "the question whether to see the new version the update service offers")
        answer(offer, "y")
    d = window("^Auto update", 20)
    shot("dialog-auto-update", "the update dialog offering version 9.8.7.6 of the tour's update service")
    # Its change log comes in the information window.
    dx, dy, dw, dh = geometry(d)
    click(*UPDATE_CHANGE_LOG(dx, dy, dw, dh))
    try:
        v = window("^Information", 10)
        settled()
        shot("dialog-update-change-log", "the update dialog's change log (View change log...)")
        close_dialog("^Information", v)
    except NotSeen as e:
        problems.append("%s-update-change-log: %s" % (T.size, e))
    close_dialog("^Auto update", d)
    settled()
    shot("main-corrected-verse", "Genesis 1:1 of the KJV as the correction gave it")


STEPS = {
    "update": update,
}
