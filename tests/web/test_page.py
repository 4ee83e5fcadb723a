#!/usr/bin/python3
"""The web page in a real browser: jiyind with [Web] on, its password set
with `jiyinctl web-password` while it runs, headless Chromium driven by
Selenium: a wrong password refused, sign in, today's bells shown, 立即播放
opens a stream on the PulseAudio null sink and the run shows in the log.

Usage: test_page.py JIYIND JIYINCTL PROVISION SCHEMA
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagekit import PASSWORD, free_port, wait_for  # noqa: E402


def main():
    jiyind, jiyinctl, provision, schema = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="jiyin-web-")
    procs = []
    driver = None
    try:
        data = os.path.join(work, "Data")
        os.makedirs(data)
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update({
            "JIYIN_DATA_DIR": data,
            "HOME": work,
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus"),
            "ASAN_OPTIONS": "detect_leaks=0",
        })

        # The sound server with a null sink, private to this test.
        pulse_socket = os.path.join(work, "pulse")
        pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
             "--load=module-null-sink sink_name=jiyin_test",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + pulse_socket],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(pulse)
        wait_for("pulseaudio", lambda: os.path.exists(pulse_socket), 10)
        env["PULSE_SERVER"] = "unix:" + pulse_socket

        subprocess.run([provision, os.path.join(data, "Data.dll"), schema], check=True, stdout=subprocess.DEVNULL)
        music = os.path.join(work, "早读.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", music, "synth", "3", "sine", "440", "vol", "0.5"], check=True)
        sql = ("PRAGMA key='mpo&tkw';\n"
               "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, "
               "LimitEndDate) values ('每天定时播放', '已启用', '早读', '每天', '23:59:58', '23:59:59', '%s', '不限制', '不限制');\n"
               % music.replace("'", "''"))
        subprocess.run(["sqlcipher", "-batch", os.path.join(data, "Data.dll")], input=sql.encode(), check=True,
                       stdout=subprocess.DEVNULL)
        port = free_port()
        with open(os.path.join(data, "Config.ini"), "w", encoding="utf-8") as ini:
            ini.write("[Web]\nEnabled=1\nAddress=127.0.0.1\nPort=%d\n" % port)

        log_path = os.path.join(work, "jiyind.log")
        log = open(log_path, "w")
        service = subprocess.Popen([jiyind], env=env, stdout=log, stderr=subprocess.STDOUT)
        procs.append(service)
        said = lambda: open(log_path, encoding="utf-8", errors="replace").read()
        wait_for("jiyind says why it does not serve", lambda: "尚未设置密码" in said(), 30)

        # The password, set while the engine runs; a short one is refused.
        short = subprocess.run([jiyinctl, "web-password"], input="12345\n".encode(), env=env, capture_output=True)
        assert short.returncode == 1 and "至少" in short.stderr.decode(), short
        blank = subprocess.run([jiyinctl, "web-password"], input="      \n".encode(), env=env, capture_output=True)
        assert blank.returncode == 1 and "空格" in blank.stderr.decode(), blank
        set_pw = subprocess.run([jiyinctl, "web-password"], input=(PASSWORD + "\n").encode(), env=env, capture_output=True)
        assert set_pw.returncode == 0, set_pw
        stored = open(os.path.join(data, "Config.ini"), encoding="utf-8").read()
        assert "PasswordHash=pbkdf2-sha256$" in stored and PASSWORD not in stored, stored
        wait_for("the server starts with the new password", lambda: "网页管理已启动" in said(), 15)

        options = webdriver.ChromeOptions()
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--window-size=420,900", "--user-data-dir=" + os.path.join(work, "chromium")):
            options.add_argument(arg)
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)
        wait = WebDriverWait(driver, 15)
        driver.get("http://127.0.0.1:%d/" % port)

        # A wrong password is refused and the panel stays hidden.
        wait.until(EC.visibility_of_element_located((By.ID, "password"))).send_keys("wrong password")
        driver.find_element(By.ID, "loginButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "loginMessage"), "密码错误"))
        assert not driver.find_element(By.ID, "panel").is_displayed()

        # Signed in: today's bells.
        driver.find_element(By.ID, "password").send_keys(PASSWORD)
        driver.find_element(By.ID, "loginButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "today"), "早读"))
        row = driver.find_element(By.CSS_SELECTOR, "#today tbody tr")
        assert "23:59:58" in row.text and "待播放" in row.text, row.text
        assert "下一个计划" in driver.find_element(By.ID, "nextBell").text

        # 立即播放: a stream opens on the null sink; the run is logged. The
        # sound server's own events tell each new stream, however short it
        # lives and however slow a loaded machine is to ask.
        streams = lambda: subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env, capture_output=True,
                                         text=True).stdout.strip()
        assert streams() == "", streams()
        events = subprocess.Popen(["stdbuf", "-oL", "pactl", "subscribe"], env=env, stdout=subprocess.PIPE, text=True)
        procs.append(events)
        seen = []
        threading.Thread(target=lambda: [seen.append(line) for line in events.stdout], daemon=True).start()
        new_streams = lambda: sum("'new' on sink-input" in line for line in list(seen))
        time.sleep(0.5)
        # A refresh that brings the same bells keeps the rows as they are (a
        # focused button stays focused): the row found before is still live.
        time.sleep(2.5)
        assert "23:59:58" in row.text
        # The plan's kind sits on a line of its own under its name.
        name_cell = row.find_elements(By.TAG_NAME, "td")[1]
        kind = name_cell.find_element(By.CSS_SELECTOR, "span.kind")
        assert kind.location["y"] > name_cell.location["y"] + 5, (kind.location, name_cell.location)
        # 立即播放 asks first: 取消 plays nothing, 确定 plays.
        row.find_element(By.CSS_SELECTOR, "button.ring").click()
        wait.until(EC.alert_is_present())
        driver.switch_to.alert.dismiss()
        time.sleep(1)
        assert new_streams() == 0, "played although cancelled"
        row = driver.find_element(By.CSS_SELECTOR, "#today tbody tr")
        row.find_element(By.CSS_SELECTOR, "button.ring").click()
        wait.until(EC.alert_is_present())
        driver.switch_to.alert.accept()
        wait_for("a stream on the null sink", lambda: new_streams() >= 1, 15)
        wait.until(EC.text_to_be_present_in_element((By.ID, "actionMessage"), "已开始播放：早读"))
        assert "done" in driver.find_element(By.ID, "actionMessage").get_attribute("class"), "a success is not shown as an error"
        WebDriverWait(driver, 20).until(EC.text_to_be_present_in_element((By.ID, "log"), "成功完成"))
        assert "立即播放" in driver.find_element(By.ID, "log").text
        print("PASS")
        return 0
    except Exception as error:  # the test's own report
        print("FAIL: %r" % (error,), file=sys.stderr)
        try:
            print(open(os.path.join(work, "jiyind.log"), encoding="utf-8", errors="replace").read()[-3000:], file=sys.stderr)
        except OSError:
            pass
        return 1
    finally:
        if driver:
            driver.quit()
        for proc in reversed(procs):
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
