"""The program on a full disk: a capture, a picture's files, a snippet save and an export each
fail with a clear message, captures say so once (one notification, not one per copy), the
database stays intact, and recording resumes by itself once there is space again.

The data folder is on a small tmpfs mounted in a mount namespace of the test's own (run under
`unshare -m`), so nothing outlives the test; without the right to mount it is skipped.

    unshare -m full_disk_test.py --bridge build/fennimar-bridge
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


class Bridge:
    def __init__(self, env):
        self.process = subprocess.Popen([BRIDGE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        self.next = 0

    def request(self, cmd, args=None):
        self.next += 1
        self.process.stdin.write(json.dumps({"id": self.next, "cmd": cmd, "args": args or {}}) + "\n")
        self.process.stdin.flush()
        while True:
            reply = json.loads(self.process.stdout.readline())
            if reply.get("id") == self.next:
                return reply

    def call(self, cmd, args=None):
        reply = self.request(cmd, args)
        if "error" in reply:
            raise RuntimeError(reply["error"])
        return reply["ok"]

    def close(self):
        self.process.stdin.close()
        self.process.wait(30)


def picture(width, height, seed):
    rgba = bytes((i * seed + i // 4) % 251 for i in range(width * height * 4))
    return {"width": width, "height": height, "rgba": base64.b64encode(rgba).decode()}


class FullDiskCase(unittest.TestCase):
    """A bridge whose data folder is on a small file system of its own."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="fennimar-full-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=6m", "tmpfs", self.root], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here: " + mounted.stderr.decode().strip())
        self.data = os.path.join(self.root, "data")
        documents = os.path.join(self.root, "home", "Documents")
        os.makedirs(documents)
        self.documents = documents
        env = dict(os.environ, FENNIMAR_DATA_DIR=self.data, HOME=os.path.join(self.root, "home"),
                   XDG_DOCUMENTS_DIR=documents)
        self.bridge_env = env
        self.bridge = Bridge(env)

    def tearDown(self):
        if hasattr(self, "bridge"):
            self.bridge.close()
        subprocess.run(["umount", "-l", self.root], capture_output=True)
        os.rmdir(self.root)

    def fill_the_disk(self):
        filler = os.path.join(self.root, "filler")
        with open(filler, "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        return filler

    def notifications(self):
        return self.bridge.call("harness.shell")["notifications"]


class FullDiskTest(FullDiskCase):
    def test_everything_that_writes_fails_clearly_and_recording_resumes(self):
        call = self.bridge.call
        self.assertEqual(call("harness.capture", {"text": "Copied while there was space"}), "stored")
        filler = self.fill_the_disk()

        # Captures fail, and say so once however many fail.
        self.assertEqual(call("harness.capture", {"text": "A long copy. " * 4000}), "failed")
        self.assertEqual(call("harness.capture", {"picture": picture(400, 300, 7)}), "failed")
        self.assertEqual(call("harness.capture", {"text": "Another long copy. " * 4000}), "failed")
        self.assertEqual(len(self.notifications()), 1, self.notifications())
        self.assertIn("disk is full", self.notifications()[0])
        # A picture that could not be stored leaves no file behind.
        self.assertEqual(os.listdir(os.path.join(self.data, "images")), [])

        # Commands fail with the database's or the file system's words, and change nothing.
        snippet = self.bridge.request("save_snippet", {"id": None, "name": "Long", "keyword": "long",
                                                       "body": "A snippet body. " * 5000})
        self.assertEqual(snippet.get("error"), "database or disk is full")
        export = self.bridge.request("export_history", {})
        self.assertRegex(export.get("error", ""), r"^No space left on device: ")
        self.assertEqual(os.listdir(self.documents), [])
        self.assertEqual(call("snippets"), [])

        # Space again: the next copy is recorded, without a restart, and a later failure would
        # say so again.
        os.remove(filler)
        self.assertEqual(call("harness.capture", {"text": "Copied once there was space again"}), "stored")
        self.assertEqual(call("harness.capture", {"picture": picture(400, 300, 11)}), "stored")
        texts = [clip["preview"] for clip in call("list_clips", {"query": {}})]
        self.assertEqual(texts[1:], ["Copied once there was space again", "Copied while there was space"])
        self.assertEqual(len(self.notifications()), 1)
        db = sqlite3.connect(os.path.join(self.data, "fennimar.db"))
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
        finally:
            db.close()


class VaultOnAFullDiskTest(FullDiskCase):
    """Turning the vault on with little space left: whatever the space lets through, the plain
    history is in no file once the vault is on and the program has started again with space."""

    MARKER = "quixotefulldiskmarker"

    def plain_remains(self):
        found = []
        for folder, _, names in os.walk(self.data):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    if self.MARKER[len(self.MARKER) // 2:].encode() in f.read():
                        found.append(name)
        return found

    def test_turning_the_vault_on_leaves_no_plain_history(self):
        call = self.bridge.call
        for i in range(600):
            call("harness.capture", {"text": "note %d about the weekly report %s" % (i, self.MARKER)})
        self.assertTrue(self.plain_remains())
        filler = self.fill_the_disk()
        outcomes = []
        # Space is given back a little at a time until turning the vault on gets through its
        # transaction; the clean-up after it then meets a disk about as full as it can be.
        size = os.path.getsize(filler)
        while True:
            size -= 16384
            os.truncate(filler, max(size, 0))
            reply = self.bridge.request("vault_enable", {"passphrase": "correct horse battery"})
            state = call("app_info")["vault"]
            outcomes.append(reply.get("error", "ok"))
            if state != "off":
                break
            self.assertIsNotNone(reply.get("error"))
        self.assertEqual(state, "unlocked")
        if "error" in reply:
            self.assertRegex(reply["error"], r"^Encryption is on, but the earlier history couldn.t be wiped")
        else:
            self.assertEqual(self.plain_remains(), [])
        # With space again, the next start finishes whatever was left.
        self.bridge.close()
        os.remove(filler)
        self.bridge = Bridge(self.bridge_env)
        self.assertEqual(self.bridge.call("app_info")["vault"], "locked")
        self.assertEqual(self.plain_remains(), [], outcomes[-3:])


def main():
    global BRIDGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--bridge", required=True)
    args, rest = parser.parse_known_args()
    BRIDGE = os.path.abspath(args.bridge)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
