#!/usr/bin/python3
"""Sync carried by the real Syncthing: two instances on 127.0.0.1, each with its own home and
ports, with global and local discovery, relays, NAT traversal, usage reporting and upgrades off,
share one folder; a headless bridge on each side has sync turned on in its copy of the folder.
A text copied on A must reach B's history within 30 seconds. Nothing leaves the loopback.

A second shared folder has two more computers turn sync on before the instances have ever
connected, so that each makes its own key file: Syncthing keeps one and makes the other a
conflict copy, and the two must end with one history without being asked anything.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

CARRY_TIMEOUT = 30  # seconds from the copy on A to the clip in B's history
START_TIMEOUT = 60  # seconds for the two instances to start and connect on a busy machine
PASSPHRASE = "carried by syncthing"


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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


CONFIG = """<configuration version="36">
    <folder id="fennimar" label="fennimar" path="{folder}" type="sendreceive" rescanIntervalS="2"
            fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="{own}"></device>
        <device id="{other}"></device>
    </folder>
    <folder id="fennimar-race" label="fennimar-race" path="{race}" type="sendreceive" rescanIntervalS="2"
            fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="{own}"></device>
        <device id="{other}"></device>
    </folder>
    <device id="{own}" name="{name}"><address>dynamic</address></device>
    <device id="{other}" name="other"><address>tcp://127.0.0.1:{other_port}</address></device>
    <gui enabled="true" tls="false"><address>127.0.0.1:{gui_port}</address><apikey>{api_key}</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:{port}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <urSeen>3</urSeen>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <startBrowser>false</startBrowser>
        <crashReportingEnabled>false</crashReportingEnabled>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
"""


class Syncthing:
    def __init__(self, root, name):
        self.name = name
        self.home = os.path.join(root, name, "syncthing")
        self.folder = os.path.join(root, name, "Sync")
        self.race = os.path.join(root, name, "Race")
        os.makedirs(os.path.join(self.folder, ".stfolder"))
        os.makedirs(os.path.join(self.race, ".stfolder"))
        self.env = dict(os.environ, HOME=os.path.join(root, name), STNODEFAULTFOLDER="1", STNOUPGRADE="1")
        out = subprocess.run(["syncthing", "generate", f"--home={self.home}"], env=self.env, check=True,
                             capture_output=True, text=True)
        text = out.stdout + out.stderr
        self.device = next(line.split("Device ID:")[1].strip() for line in text.splitlines() if "Device ID:" in line)
        self.port = free_port()
        self.gui_port = free_port()
        self.api_key = f"fennimar-test-{name}"
        self.proc = None

    def configure(self, other):
        with open(os.path.join(self.home, "config.xml"), "w") as f:
            f.write(CONFIG.format(folder=self.folder, race=self.race, own=self.device, other=other.device, name=self.name,
                                  other_port=other.port, gui_port=self.gui_port, api_key=self.api_key,
                                  port=self.port))

    def start(self, log):
        self.proc = subprocess.Popen(["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
                                      "--no-upgrade"], env=self.env, stdout=log, stderr=subprocess.STDOUT)

    def rest(self, path):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", headers={"X-API-Key": self.api_key})
        with urllib.request.urlopen(request, timeout=5) as reply:
            return json.loads(reply.read())

    def connected_to(self, other):
        try:
            return self.rest("/rest/system/connections")["connections"].get(other.device, {}).get("connected", False)
        except (OSError, ValueError):
            return False

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def wait_for(what, check, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.25)
    raise AssertionError(f"{what}: not within {timeout} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bridge", required=True)
    args = parser.parse_args()
    if not shutil.which("syncthing"):
        print("syncthing is not installed: skipping")
        return 0

    root = tempfile.mkdtemp(prefix="fennimar-syncthing-")
    a, b = Syncthing(root, "a"), Syncthing(root, "b")
    a.configure(b)
    b.configure(a)
    bridges = []
    log = open(os.path.join(root, "syncthing.log"), "w")
    try:
        # Two computers turn sync on at the same moment, each with a copy of its own before the
        # sync program has carried anything.
        race_a = Bridge(args.bridge, os.path.join(root, "a", "race-data"))
        race_b = Bridge(args.bridge, os.path.join(root, "b", "race-data"))
        bridges += [race_a, race_b]
        for bridge, syncthing in ((race_a, a), (race_b, b)):
            bridge.ok("sync_enable", folder=syncthing.race, passphrase=PASSPHRASE)
            assert bridge.ok("harness.capture", text=f"copied on {syncthing.name} at the same moment") == "stored"
            bridge.ok("sync_now")
        a.start(log)
        b.start(log)
        wait_for("the two Syncthing instances connected", lambda: a.connected_to(b) and b.connected_to(a),
                 START_TIMEOUT)
        on_a = Bridge(args.bridge, os.path.join(root, "a", "data"))
        on_b = Bridge(args.bridge, os.path.join(root, "b", "data"))
        bridges += [on_a, on_b]
        on_a.ok("sync_enable", folder=a.folder, passphrase=PASSPHRASE)
        # B joins the folder once the folder's key file has come across, as a second computer would.
        wait_for("the folder's key file carried to B", lambda: os.path.exists(os.path.join(b.folder, "fennimar-sync.json")),
                 CARRY_TIMEOUT)
        on_b.ok("sync_enable", folder=b.folder, passphrase=PASSPHRASE)

        text = "carried across by syncthing"
        copied = time.monotonic()
        assert on_a.ok("harness.capture", text=text) == "stored"
        on_a.ok("sync_now")

        def arrived():
            status = on_b.ok("sync_now")
            assert status["lastError"] is None, status
            return any(row["preview"] == text for row in on_b.ok("list_clips", query={}))

        wait_for("the copy on A in B's history", arrived, CARRY_TIMEOUT)
        print(f"a copy on A reached B's history in {time.monotonic() - copied:.1f} s")
        status = on_b.ok("sync_status")
        assert len(status["devices"]) == 1, status
        assert not any(s["reason"] != "a file still being copied" for s in status["skipped"]), status

        both = {"copied on a at the same moment", "copied on b at the same moment"}

        def one_history():
            histories = []
            for bridge in (race_a, race_b):
                status = bridge.ok("sync_now")
                assert status["lastError"] is None and status["rejoin"] is None, status
                histories.append({row["preview"] for row in bridge.ok("list_clips", query={})})
            return histories[0] == both and histories[1] == both

        # Syncthing 1.19 keeps one of two key files that were there before the instances first met,
        # without a conflict copy; either way the computer whose key lost moves to the other.
        started = time.monotonic()
        wait_for("one history on the two computers turned on at the same moment", one_history, CARRY_TIMEOUT)
        copies = [n for n in os.listdir(a.race) if n.startswith("fennimar-sync") and n != "fennimar-sync.json"]
        print(f"turned on at the same moment: one history {time.monotonic() - started:.1f} s after the first check"
              f" ({', '.join(copies) or 'no conflict copy'})")
        return 0
    except AssertionError as error:
        log.flush()
        print(f"FAILED: {error}", file=sys.stderr)
        with open(os.path.join(root, "syncthing.log")) as f:
            print(f.read()[-4000:], file=sys.stderr)
        return 1
    finally:
        for bridge in bridges:
            bridge.close()
        a.stop()
        b.stop()
        log.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
