"""Moving a history: an export from one data folder, imported into a fresh one through the
headless bridge, restores every clip with its state, every picture file byte for byte and every
kept format; importing it again adds nothing; a damaged or foreign file changes nothing.

    export_import_test.py --bridge build/fennimar-bridge
"""
import argparse
import base64
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

BRIDGE = None
NOT_AN_EXPORT = "That file isn't a Fennimar export (it's damaged or of another kind)"


class Bridge:
    def __init__(self, root, name):
        self.data = os.path.join(root, name, "data")
        home = os.path.join(root, name, "home")
        os.makedirs(os.path.join(home, "Downloads"))
        env = dict(os.environ, FENNIMAR_DATA_DIR=self.data, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.process = subprocess.Popen([BRIDGE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        self.next = 0

    def call(self, cmd, args=None):
        self.next += 1
        self.process.stdin.write(json.dumps({"id": self.next, "cmd": cmd, "args": args or {}}) + "\n")
        self.process.stdin.flush()
        while True:
            reply = json.loads(self.process.stdout.readline())
            if reply.get("id") == self.next:
                break
        if "error" in reply:
            raise RuntimeError(reply["error"])
        return reply["ok"]

    def copy(self, text=None, kept=None, source=None, picture=None):
        args = {"formats": [], "kept": kept or {}}
        if text is not None:
            args["text"] = text
        if picture is not None:
            args["picture"] = picture
        if source:
            args["source"] = source
        self.call("harness.copy_elsewhere", args)
        return self.call("harness.poll")

    def rows(self, sql):
        db = sqlite3.connect(f"file:{os.path.join(self.data, 'fennimar.db')}?mode=ro", uri=True, timeout=10)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def clips(self):
        return sorted(self.rows(
            "SELECT c.kind, c.text, c.preview, c.pinned, c.source, c.created_at, c.used_at, c.uses, c.width, "
            "c.height, c.bytes, c.lines, c.hash, c.image, f.name FROM clips c LEFT JOIN folders f ON f.id = c.folder_id"),
            key=repr)

    def formats(self):
        return sorted(self.rows("SELECT c.hash, m.mime, m.data FROM clip_formats m JOIN clips c ON c.id = m.clip_id"))

    def picture_files(self):
        folder = os.path.join(self.data, "images")
        files = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        return files

    def close(self):
        self.process.stdin.close()
        self.process.wait(30)
        self.process.stdout.close()


def picture(width, height, seed):
    rgba = bytes((i * seed + i // 4) % 251 for i in range(width * height * 4))
    return {"width": width, "height": height, "rgba": base64.b64encode(rgba).decode()}


class ExportImportTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="fennimar-move-")
        self.bridges = []

    def tearDown(self):
        for bridge in self.bridges:
            bridge.close()

    def bridge(self, name):
        bridge = Bridge(self.root, name)
        self.bridges.append(bridge)
        return bridge

    def full_history(self):
        old = self.bridge("old")
        html = '<meta charset="utf-8"><h1>Títle</h1><b>Bold</b><table><tr><td>1</td></tr></table>'
        self.assertEqual(old.copy("Títle\nBold\n1", {"text/html": html, "text/rtf": "{\\rtf1 {\\b Bold}}"},
                                  "chromium"), "stored")
        gnome = "cut\nfile:///home/ann/Report%202026.pdf\nfile:///home/ann/notes.txt"
        uris = "file:///home/ann/Report%202026.pdf\r\nfile:///home/ann/notes.txt\r\n"
        self.assertEqual(old.copy(None, {"x-special/gnome-copied-files": gnome, "text/uri-list": uris}, "nautilus"),
                         "stored")
        self.assertEqual(old.copy("https://example.com/a", source="gedit"), "stored")
        self.assertEqual(old.call("harness.capture", {"picture": picture(40, 30, 7), "source": "gimp"}), "stored")
        self.assertEqual(old.call("harness.capture", {"picture": picture(300, 200, 3)}), "stored")
        # A browser's picture, with the HTML it offers beside it.
        self.assertEqual(old.copy(None, {"text/html": '<img src="https://example.com/c.png">'}, "chromium",
                                  picture(16, 16, 5)), "stored")
        folder = old.call("save_folder", {"id": None, "name": "Work", "color": "#73C2FF"})
        ids = {row["preview"]: row["id"] for row in old.call("list_clips", {"query": {}})}
        old.call("move_clips", {"ids": [ids["https://example.com/a"]], "folder": folder})
        old.call("pin_clips", {"ids": [ids["Picture 40×30"]], "pinned": True})
        old.call("copy_clip", {"id": ids["Títle"], "paste": False})
        old.call("save_snippet", {"id": None, "name": "Sig", "keyword": ";sig", "body": "Best,\nAnn"})
        path = old.call("export_history")
        with open(path, encoding="utf-8") as f:
            return old, f.read()

    def test_an_import_into_a_fresh_folder_restores_everything_and_a_second_adds_nothing(self):
        old, text = self.full_history()
        self.assertEqual(json.loads(text)["version"], 2)
        new = self.bridge("new")
        self.assertEqual(new.call("import_history", {"text": text}), {"added": 6, "merged": 0, "snippets": 1})
        self.assertEqual(new.clips(), old.clips())
        self.assertEqual(new.formats(), old.formats())
        self.assertEqual(len(old.formats()), 5)
        self.assertEqual(new.picture_files(), old.picture_files())
        self.assertEqual(len(new.picture_files()), 6, "three pictures, each with its thumbnail")
        self.assertEqual([(s["name"], s["keyword"], s["body"]) for s in new.call("snippets")],
                         [("Sig", ";sig", "Best,\nAnn")])
        rows = new.call("list_clips", {"query": {"kind": "files"}})
        self.assertEqual([r["preview"] for r in rows], ["Report 2026.pdf, notes.txt"])

        # Nothing changes on a second import.
        before = (new.clips(), new.formats(), new.picture_files())
        self.assertEqual(new.call("import_history", {"text": text}), {"added": 0, "merged": 6, "snippets": 0})
        self.assertEqual((new.clips(), new.formats(), new.picture_files()), before)

    def test_a_damaged_or_foreign_file_is_refused_and_changes_nothing(self):
        _, text = self.full_history()
        new = self.bridge("new")
        new.copy("already here")
        before = (new.clips(), new.formats(), new.picture_files())
        file = json.loads(text)
        # The last clip's picture is broken: the clips before it must not stay behind either.
        broken = dict(file, clips=file["clips"] + [dict(file["clips"][0], kind="image", picture="not base64!")])
        for name, bad, message in [
            ("cut short", text[: len(text) // 2], NOT_AN_EXPORT),
            ("another program's JSON", json.dumps({"items": [1, 2]}), NOT_AN_EXPORT),
            ("a text that is no JSON", "hello", NOT_AN_EXPORT),
            ("a clip's member of the wrong kind", json.dumps(dict(file, clips=[dict(file["clips"][0], createdAt="x")])),
             NOT_AN_EXPORT),
            ("a broken picture after good clips", json.dumps(broken), NOT_AN_EXPORT),
            ("a later version", json.dumps(dict(file, version=3)),
             "That export comes from a newer Fennimar; update Fennimar to read it"),
        ]:
            with self.assertRaises(RuntimeError, msg=name) as refused:
                new.call("import_history", {"text": bad})
            self.assertEqual(str(refused.exception), message, name)
            self.assertEqual((new.clips(), new.formats(), new.picture_files()), before, name)

    def test_an_export_of_the_first_version_is_read(self):
        new = self.bridge("new")
        v1 = {"app": "Fennimar", "version": 1, "pictureTexts": [], "snippets": [],
              "folders": [{"color": "#FFE45C", "count": 1, "id": 7, "name": "Old"}],
              "clips": [{"createdAt": 1000, "folderId": 7, "kind": "link", "pinned": True,
                         "text": "https://example.com/old", "uses": 3}]}
        self.assertEqual(new.call("import_history", {"text": json.dumps(v1)}), {"added": 1, "merged": 0, "snippets": 0})
        [row] = new.call("list_clips", {"query": {}})
        self.assertEqual((row["kind"], row["preview"], row["pinned"], row["uses"], row["createdAt"], row["usedAt"]),
                         ("link", "https://example.com/old", True, 3, 1000, 1000))
        self.assertEqual([f["name"] for f in new.call("folders")], ["Old"])
        self.assertEqual(row["folderId"], new.call("folders")[0]["id"])


def main():
    global BRIDGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--bridge", required=True)
    args, rest = parser.parse_known_args()
    BRIDGE = os.path.abspath(args.bridge)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
