"""What the page's browser tests share: a private PulseAudio with a null
sink, a provisioned Data folder, jiyind with the page on, jiyinctl, headless
Chromium driven by Selenium, and the sound server's new streams."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PASSWORD = "铃声-2026"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        time.sleep(0.2)
    raise AssertionError("timed out: " + what)


class Kit:
    def __init__(self, jiyind, jiyinctl, provision, schema):
        self.jiyind, self.jiyinctl_path, self.provision, self.schema = jiyind, jiyinctl, provision, schema
        self.work = tempfile.mkdtemp(prefix="jiyin-web-")
        self.procs = []
        self.drivers = []
        self.data = os.path.join(self.work, "Data")
        os.makedirs(self.data)
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update({
            "JIYIN_DATA_DIR": self.data,
            "HOME": self.work,
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        self.env = env
        self.port = free_port()
        self.log_path = os.path.join(self.work, "jiyind.log")
        self.seen = []

    # The sound server with a null sink, private to this test; a bus of our
    # own when `bus`, so that jiyinctl reaches this jiyind alone.
    def start_sound(self, bus=False):
        if bus:
            address = "unix:path=" + os.path.join(self.work, "bus")
            daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--address=" + address],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(daemon)
            wait_for("the session bus", lambda: os.path.exists(os.path.join(self.work, "bus")), 10)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        else:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.work, "no-bus")
        pulse_socket = os.path.join(self.work, "pulse")
        pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
             "--load=module-null-sink sink_name=jiyin_test",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + pulse_socket],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(pulse)
        wait_for("pulseaudio", lambda: os.path.exists(pulse_socket), 10)
        self.env["PULSE_SERVER"] = "unix:" + pulse_socket

    def make_database(self, sql=""):
        subprocess.run([self.provision, os.path.join(self.data, "Data.dll"), self.schema], check=True,
                       stdout=subprocess.DEVNULL)
        if sql:
            subprocess.run(["sqlcipher", "-batch", os.path.join(self.data, "Data.dll")],
                           input=("PRAGMA key='mpo&tkw';\n" + sql).encode(), check=True, stdout=subprocess.DEVNULL)

    def tone(self, name, seconds):
        path = os.path.join(self.work, name)
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path, "synth", str(seconds), "sine", "440", "vol", "0.5"],
                       check=True)
        return path

    def start_jiyind(self, extra_settings=""):
        with open(os.path.join(self.data, "Config.ini"), "a", encoding="utf-8") as ini:
            ini.write("[Web]\nEnabled=1\nAddress=127.0.0.1\nPort=%d\n%s" % (self.port, extra_settings))
        log = open(self.log_path, "w")
        self.procs.append(subprocess.Popen([self.jiyind], env=self.env, stdout=log, stderr=subprocess.STDOUT))

    def said(self):
        return open(self.log_path, encoding="utf-8", errors="replace").read()

    def jiyinctl(self, *args, stdin=""):
        return subprocess.run([self.jiyinctl_path] + list(args), input=stdin.encode(), env=self.env, capture_output=True)

    # A browser of that size; a phone's (touch, its own pixel ratio, no
    # smallest window) when `phone`.
    def browser(self, width, height, phone=False):
        options = webdriver.ChromeOptions()
        if phone:
            options.add_experimental_option("mobileEmulation", {
                "deviceMetrics": {"width": width, "height": height, "pixelRatio": 2.0, "touch": True}})
        profile = os.path.join(self.work, "chromium-%d" % len(self.drivers))
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--window-size=%d,%d" % (width, height), "--user-data-dir=" + profile, "--lang=zh-CN"):
            options.add_argument(arg)
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
        self.drivers.append(driver)
        return driver

    def url(self):
        return "http://127.0.0.1:%d/" % self.port

    # The sound server's own events tell each new stream, however short it
    # lives and however slow a loaded machine is to ask.
    def watch_streams(self):
        events = subprocess.Popen(["stdbuf", "-oL", "pactl", "subscribe"], env=self.env, stdout=subprocess.PIPE, text=True)
        self.procs.append(events)
        threading.Thread(target=lambda: [self.seen.append(line) for line in events.stdout], daemon=True).start()
        time.sleep(0.5)

    def new_streams(self):
        return sum("'new' on sink-input" in line for line in list(self.seen))

    def close(self):
        for driver in self.drivers:
            try:
                driver.quit()
            except Exception:  # a browser already gone
                pass
        for proc in reversed(self.procs):
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(self.work, ignore_errors=True)
