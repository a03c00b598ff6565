#!/usr/bin/python3
"""Finding a picture by the words in it, through the headless bridge and the real Tesseract.

The pictures are made here: lines of text rendered with a font by ImageMagick, and a smooth
photo-like picture without any. Each is handed to the bridge as a copied picture; the test
then polls `list_clips` until the background recognition has read it.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 90  # seconds for one recognition on a busy machine, at idle priority


class Bridge:
    def __init__(self, binary, data_dir):
        env = dict(os.environ, FENNIMAR_DATA_DIR=data_dir)
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        self.next_id = 0

    def call(self, cmd, **args):
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": self.next_id, "cmd": cmd, "args": args}) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the bridge ended")
            reply = json.loads(line)
            if reply.get("id") == self.next_id:
                return reply

    def ok(self, cmd, **args):
        reply = self.call(cmd, **args)
        if "error" in reply:
            raise AssertionError(f"{cmd} failed: {reply['error']}")
        return reply["ok"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def render(*convert_args, size="900x220"):
    """A picture from ImageMagick as the bridge takes it: width, height and base64 RGBA."""
    width, height = (int(n) for n in size.split("x"))
    rgba = subprocess.run(["convert", "-size", size, *convert_args, "-depth", "8", "rgba:-"],
                          check=True, capture_output=True).stdout
    assert len(rgba) == width * height * 4
    return {"width": width, "height": height, "rgba": base64.b64encode(rgba).decode()}


def text_picture(*lines):
    """Dark text on a light editor-like page, one line every 50 pixels."""
    args = ["xc:#fafafa", "-font", "DejaVu-Sans", "-pointsize", "26", "-fill", "#202020"]
    for i, line in enumerate(lines):
        args += ["-annotate", f"+30+{55 + 50 * i}", line]
    return render(*args)


def photo_picture():
    """Smooth gradients and a blurred swirl, like a sky or a face: no edges a letter has."""
    return render("gradient:#7fb2e5-#2f5d2a", "-swirl", "120", "-blur", "0x6", size="640x400")


def found(bridge, words):
    return [row for row in bridge.ok("list_clips", query={"text": words})]


def wait_found(bridge, words, clip_id):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        rows = found(bridge, words)
        if any(r["id"] == clip_id for r in rows):
            return rows
        time.sleep(0.25)
    raise AssertionError(f"{words!r} did not find clip {clip_id} within {TIMEOUT} s")


def capture(bridge, picture):
    assert bridge.ok("harness.capture", picture=picture) == "stored"
    return bridge.ok("list_clips", query={"limit": 1})[0]["id"]


def files_holding(data_dir, word):
    """Every file of the data folder whose bytes hold the word, in any letter case."""
    needle = word.lower().encode()
    hits = []
    for root, _dirs, files in os.walk(data_dir):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                if needle in f.read().lower():
                    hits.append(os.path.relpath(path, data_dir))
    return hits


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bridge", required=True)
    args = parser.parse_args()
    if not shutil.which("convert"):
        print("ImageMagick is not installed")
        return 0

    data_dir = tempfile.mkdtemp(prefix="fennimar-ocr-")
    bridge = Bridge(args.bridge, data_dir)
    try:
        # The photo is stored last, so it is read first: once the text picture is found, the
        # photo has been read too.
        invoice = capture(bridge, text_picture("Quarterly revenue report", "Invoice 4711 is overdue"))
        photo = capture(bridge, photo_picture())
        rows = wait_found(bridge, "overdue", invoice)
        assert [r["id"] for r in rows] == [invoice], rows
        assert rows[0]["inPicture"] is True
        assert "\u0001overdue\u0002" in rows[0]["snippet"], rows[0]["snippet"]
        detail = bridge.ok("clip_detail", id=invoice, full=False)
        assert "Quarterly revenue report" in detail["pictureText"], detail["pictureText"]
        assert bridge.ok("clip_detail", id=photo, full=False)["pictureText"] is None
        print("a word from the picture finds it; the photo has no text")

        # Deleting the clip removes its text, from the index and from every file.
        holiday = capture(bridge, text_picture("Holiday schedule for December"))
        wait_found(bridge, "holiday", holiday)
        bridge.ok("delete_clips", ids=[holiday])
        assert found(bridge, "holiday") == []
        # The files are erased in the background once the deletion can no longer be undone.
        deadline = time.monotonic() + 60
        while files_holding(data_dir, "holiday schedule") and time.monotonic() < deadline:
            time.sleep(0.2)
        assert files_holding(data_dir, "holiday schedule") == [], files_holding(data_dir, "holiday schedule")
        print("deleting the picture removes its text")

        # Switched off, every recognised text goes; on again, the pictures are read again.
        bridge.ok("save_settings", settings={"findTextInPictures": False})
        assert found(bridge, "overdue") == []
        assert files_holding(data_dir, "overdue") == [], files_holding(data_dir, "overdue")
        bridge.ok("save_settings", settings={"findTextInPictures": True})
        wait_found(bridge, "overdue", invoice)
        print("the setting off removes every text; on again reads them again")

        # With the vault on, no recognised text is in any file of the data folder, old or new.
        bridge.ok("vault_enable", passphrase="correct horse battery")
        salary = capture(bridge, text_picture("Confidential salary spreadsheet"))
        wait_found(bridge, "salary", salary)
        assert [r["id"] for r in found(bridge, "overdue")] == [invoice]
        for word in ("salary", "confidential", "overdue", "quarterly"):
            assert files_holding(data_dir, word) == [], (word, files_holding(data_dir, word))
        bridge.ok("vault_lock")
        assert found(bridge, "salary") == []
        print("with the vault on the texts are sealed and found only while unlocked")
    finally:
        bridge.close()
        shutil.rmtree(data_dir, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
