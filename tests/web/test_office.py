#!/usr/bin/python3
"""A school's office runs the bells from a browser alone: jiyind with the
page on and nobody logged in at the bell computer, accounts made with
jiyinctl, and headless Chromium at phone size (390×844) and desktop size
(1280×800) driven by Selenium:
  - a 16-bell weekly timetable entered by batch lines;
  - one plan changed, one deleted; two browsers editing one plan (the older
    one is refused and shown the plan as it is);
  - a plan file imported, a holiday calendar imported;
  - a name that is markup shown as text;
  - 紧急广播 heard on the PulseAudio null sink;
  - a 值班 account that is offered no edits and is refused one;
  - no sideways scrolling at phone size; screenshots of both sizes.

Usage: test_office.py JIYIND JIYINCTL PROVISION SCHEMA [DOCS_DIR]
"""
import json
import os
import sys
import time
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagekit import PASSWORD, Kit, wait_for  # noqa: E402

DUTY_PASSWORD = "值班-2026"


def sign_in(driver, kit, user, password):
    wait = WebDriverWait(driver, 15)
    driver.get(kit.url())
    user_box = wait.until(EC.visibility_of_element_located((By.ID, "user")))
    user_box.clear()
    user_box.send_keys(user)
    driver.find_element(By.ID, "password").send_keys(password)
    driver.find_element(By.ID, "loginButton").click()
    wait.until(EC.text_to_be_present_in_element((By.ID, "who"), user))


def rows(driver, table):
    return driver.find_elements(By.CSS_SELECTOR, "#%s tbody tr" % table)


def fill(element, text):
    element.clear()
    element.send_keys(text)


def no_sideways_scroll(driver, where):
    width = driver.execute_script("return document.documentElement.scrollWidth")
    inner = driver.execute_script("return window.innerWidth")
    assert width <= inner, "%s scrolls sideways: %d > %d" % (where, width, inner)


def api(kit, method, path, token, body=None):
    request = urllib.request.Request(kit.url().rstrip("/") + path, method=method,
                                     headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"},
                                     data=None if body is None else json.dumps(body).encode())
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def token_of(kit, user, password):
    status, body = api(kit, "POST", "/api/login", "", {"user": user, "password": password})
    assert status == 200, body
    return json.loads(body)["token"]


def main():
    jiyind, jiyinctl, provision, schema = sys.argv[1:5]
    docs = sys.argv[5] if len(sys.argv) > 5 else ""
    kit = Kit(jiyind, jiyinctl, provision, schema)
    try:
        kit.start_sound()
        tone = kit.tone("上课.mp3", 2)
        music_dir = os.path.join(kit.work, "音乐")
        os.makedirs(music_dir)
        music = os.path.join(music_dir, "上课.mp3")
        kit.make_database()
        kit.start_jiyind("MusicDirs=%s\n" % music_dir)
        wait_for("jiyind says why it does not serve", lambda: "尚未设置密码" in kit.said(), 30)

        # The accounts, made from a shell with no engine to ask.
        made = kit.jiyinctl("user", "passwd", "admin", stdin=PASSWORD + "\n")
        assert made.returncode == 0, made
        made = kit.jiyinctl("user", "add", "值班员", "--role", "值班", stdin=DUTY_PASSWORD + "\n")
        assert made.returncode == 0, made
        twice = kit.jiyinctl("user", "add", "值班员", "--role", "查看", stdin=DUTY_PASSWORD + "\n")
        assert twice.returncode == 1 and "已存在" in twice.stderr.decode(), twice
        listed = kit.jiyinctl("user", "list").stdout.decode()
        assert listed.splitlines() == ["admin\t管理员", "值班员\t值班"], listed
        wait_for("the page is served", lambda: "网页管理已启动" in kit.said(), 15)

        phone = kit.browser(390, 844, phone=True)
        wait = WebDriverWait(phone, 20)
        sign_in(phone, kit, "admin", PASSWORD)

        # The bell's music uploaded from the phone into the bell computer's
        # music folder; a file that is no MP3 is refused.
        phone.find_element(By.ID, "tab-music").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "musicDirs"), music_dir))
        not_mp3 = os.path.join(kit.work, "假的.mp3")
        with open(not_mp3, "w") as out:
            out.write("not an mp3" * 100)
        phone.find_element(By.ID, "uploadFile").send_keys(not_mp3)
        phone.find_element(By.ID, "uploadButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "musicMessage"), "不是可以播放的 MP3 文件"))
        phone.find_element(By.ID, "uploadFile").send_keys(tone)
        phone.find_element(By.ID, "uploadButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "musicMessage"), "已上传"))
        wait.until(EC.text_to_be_present_in_element((By.ID, "music"), "上课.mp3"))
        assert os.listdir(music_dir) == ["上课.mp3"], os.listdir(music_dir)

        # 16 bells of a weekly timetable, by batch lines.
        phone.find_element(By.ID, "tab-plans").click()
        phone.find_element(By.CSS_SELECTOR, ".kind-tab[data-kind='每周定时播放']").click()
        phone.find_element(By.ID, "batchAdd").click()
        fill(phone.find_element(By.ID, "batchMusic"), music)
        # The length follows the music's (2 s, rounded up), once it is chosen.
        phone.find_element(By.ID, "batchLines").click()
        wait_for("the length of the music", lambda: phone.find_element(By.ID, "batchLength").get_attribute("value") in ("2", "3"), 10)
        lines = []
        for period in range(8):
            start = 8 * 60 + period * 55
            lines.append("%02d:%02d 第%d节上课" % (start // 60, start % 60, period + 1))
            end = start + 45
            lines.append("%02d:%02d 第%d节下课" % (end // 60, end % 60, period + 1))
        phone.find_element(By.ID, "batchLines").send_keys("\n".join(lines))
        phone.find_element(By.ID, "batchPreviewButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "batchMessage"), "共 16 个计划"))
        no_sideways_scroll(phone, "the batch dialog")
        phone.find_element(By.ID, "batchAddButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "batchMessage"), "已添加 16 个计划"))
        phone.find_element(By.CSS_SELECTOR, "#batchDialog .close").click()
        wait_for("16 weekly plans listed", lambda: len(rows(phone, "plans")) == 16, 15)
        assert "周一、二、三、四、五" in rows(phone, "plans")[0].text, rows(phone, "plans")[0].text
        no_sideways_scroll(phone, "the plan list")

        # One plan changed in the editor.
        rows(phone, "plans")[0].find_element(By.XPATH, ".//button[text()='修改']").click()
        fill(phone.find_element(By.ID, "planName"), "第1节上课（早）")
        no_sideways_scroll(phone, "the plan editor")
        phone.find_element(By.ID, "planSave").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "plans"), "第1节上课（早）"))

        # One deleted, asked first.
        second = rows(phone, "plans")[1]
        assert "第1节下课" in second.text, second.text
        second.find_element(By.XPATH, ".//button[text()='删除']").click()
        wait.until(EC.alert_is_present())
        phone.switch_to.alert.accept()
        wait_for("15 plans left", lambda: len(rows(phone, "plans")) == 15, 15)
        assert "第1节下课" not in phone.find_element(By.ID, "plans").text

        # Two browsers on one plan: the desktop saves first; the phone, on the
        # older version, is refused and shown the plan as it is now.
        desktop = kit.browser(1280, 800)
        sign_in(desktop, kit, "admin", PASSWORD)
        desktop.find_element(By.ID, "tab-plans").click()
        desktop.find_element(By.CSS_SELECTOR, ".kind-tab[data-kind='每周定时播放']").click()
        wait_for("the desktop lists the plans", lambda: len(rows(desktop, "plans")) == 15, 15)
        rows(phone, "plans")[1].find_element(By.XPATH, ".//button[text()='修改']").click()
        rows(desktop, "plans")[1].find_element(By.XPATH, ".//button[text()='修改']").click()
        fill(desktop.find_element(By.ID, "planName"), "第2节上课（桌面）")
        desktop.find_element(By.ID, "planSave").click()
        WebDriverWait(desktop, 15).until(EC.text_to_be_present_in_element((By.ID, "plans"), "第2节上课（桌面）"))
        fill(phone.find_element(By.ID, "planName"), "第2节上课（手机）")
        phone.find_element(By.ID, "planSave").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "planFormMessage"), "该计划已被他人修改"))
        assert phone.find_element(By.ID, "planName").get_attribute("value") == "第2节上课（桌面）"
        phone.find_element(By.CSS_SELECTOR, "#planDialog .close").click()

        # A plan file: the export's columns, one new row, imported.
        token = token_of(kit, "admin", PASSWORD)
        status, exported = api(kit, "GET", "/api/plans.csv", token)
        assert status == 200 and exported.startswith(b"\xef\xbb\xbf"), exported[:100]
        header = exported.decode("utf-8-sig").splitlines()[0]
        columns = header.split(",")
        values = {"计划类型": "每天定时播放", "计划状态": "已启用", "计划名称": "眼保健操", "播放日期": "每天",
                  "开始时间": "10:00:00", "结束时间": "10:05:00", "播放内容": music, "开始限制日期": "不限制",
                  "结束限制日期": "不限制"}
        csv_path = os.path.join(kit.work, "计划.csv")
        with open(csv_path, "w", encoding="utf-8-sig", newline="") as out:
            out.write(header + "\r\n" + ",".join(values.get(c, "") for c in columns) + "\r\n")
        phone.find_element(By.ID, "importPlans").click()
        phone.find_element(By.ID, "importFile").send_keys(csv_path)
        wait.until(EC.text_to_be_present_in_element((By.ID, "importMessage"), "共 1 个计划"))
        phone.find_element(By.ID, "importButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "importMessage"), "导入"))
        phone.find_element(By.CSS_SELECTOR, "#importDialog .close").click()
        phone.find_element(By.CSS_SELECTOR, ".kind-tab[data-kind='每天定时播放']").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "plans"), "眼保健操"))

        # A name that is markup is shown as text, and runs nothing.
        status, body = api(kit, "POST", "/api/plans", token, {"kind": "每天定时播放", "plan": {
            "PlanName": "<img src=x onerror=\"window.__xss=1\">", "BeginTime": "11:00:00", "EndTime": "11:00:10",
            "MusicUrl": music}})
        assert status == 200, body
        wait.until(EC.text_to_be_present_in_element((By.ID, "plans"), "<img src=x"))
        assert phone.execute_script("return window.__xss") is None, "a name ran as markup"

        # Holidays from a calendar file.
        ics_path = os.path.join(kit.work, "节假日.ics")
        with open(ics_path, "w", encoding="utf-8", newline="") as out:
            out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                      "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270210\r\nDTEND;VALUE=DATE:20270217\r\n"
                      "SUMMARY:春节（休）\r\nEND:VEVENT\r\n"
                      "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20270220\r\nDTEND;VALUE=DATE:20270221\r\n"
                      "SUMMARY:春节（班）\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        status, body = api(kit, "POST", "/api/holidays", token, {"values": {
            "HolidayName": "<img src=x onerror=\"window.__xss=2\">", "BeginDate": "2027-05-01", "EndDate": "2027-05-03"}})
        assert status == 200, body
        phone.find_element(By.ID, "tab-holidays").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "holidays"), "<img src=x"))
        assert phone.execute_script("return window.__xss") is None, "a holiday's name ran as markup"
        phone.find_element(By.ID, "importCalendar").click()
        phone.find_element(By.ID, "calendarFile").send_keys(ics_path)
        wait.until(EC.text_to_be_present_in_element((By.ID, "calendarMessage"), "将添加 2 条"))
        phone.find_element(By.ID, "calendarButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "calendarMessage"), "导入完成：添加 2 条"))
        phone.find_element(By.CSS_SELECTOR, "#calendarDialog .close").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "holidays"), "春节"))
        wait.until(EC.text_to_be_present_in_element((By.ID, "workdays"), "2027-02-20"))
        no_sideways_scroll(phone, "the holidays")

        # The week: a heading a day.
        phone.find_element(By.ID, "tab-week").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "week"), "（今天）"))
        no_sideways_scroll(phone, "the week")

        if docs:
            phone.find_element(By.ID, "tab-plans").click()
            phone.find_element(By.CSS_SELECTOR, ".kind-tab[data-kind='每周定时播放']").click()
            wait_for("the plans shown", lambda: len(rows(phone, "plans")) == 15, 15)
            phone.save_screenshot(os.path.join(docs, "web-phone.png"))
            desktop.find_element(By.ID, "tab-plans").click()
            time.sleep(2.5)  # one refresh
            desktop.save_screenshot(os.path.join(docs, "web-desktop.png"))

        # 紧急广播 from the phone, heard on the null sink.
        kit.watch_streams()
        phone.find_element(By.ID, "emergencyButton").click()
        fill(phone.find_element(By.ID, "emergencyText"), "请注意，这是疏散演练。")
        fill(phone.find_element(By.ID, "emergencyRepeat"), "1")
        phone.find_element(By.ID, "emergencyStart").click()
        wait.until(EC.alert_is_present())
        phone.switch_to.alert.accept()
        wait.until(EC.text_to_be_present_in_element((By.ID, "emergencyMessage"), "紧急广播已开始"))
        wait_for("the broadcast on the null sink", lambda: kit.new_streams() >= 1, 20)
        phone.find_element(By.ID, "emergencyStop").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "emergencyMessage"), "停止"))
        phone.find_element(By.CSS_SELECTOR, "#emergencyDialog .close").click()

        # 值班: sees the lists, may broadcast, is offered no edit and is refused one.
        phone.find_element(By.ID, "logoutButton").click()
        WebDriverWait(phone, 15).until(EC.visibility_of_element_located((By.ID, "loginForm")))
        sign_in(phone, kit, "值班员", DUTY_PASSWORD)
        phone.find_element(By.ID, "tab-plans").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "plans"), "眼保健操"))
        assert not phone.find_element(By.ID, "addPlan").is_displayed()
        assert not phone.find_elements(By.XPATH, "//table[@id='plans']//button"), "edits offered to 值班"
        assert phone.find_element(By.ID, "emergencyButton").is_displayed()
        phone.find_element(By.ID, "tab-music").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "music"), "上课.mp3"))
        assert not phone.find_element(By.ID, "uploadForm").is_displayed(), "upload offered to 值班"
        refused = phone.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch('/api/plans', {method: 'POST', credentials: 'same-origin', headers: {'X-Jiyin-CSRF': '1',"
            " 'Content-Type': 'application/json'}, body: JSON.stringify({kind: '每天定时播放', plan: {}})})"
            ".then(r => r.json().then(j => done([r.status, j.error])));")
        assert refused[0] == 403 and "无权" in refused[1], refused

        # The record names each account and its address.
        status, body = api(kit, "GET", "/api/changes", token)
        changes = json.loads(body)
        assert any(c["who"] == "admin" and c["from"] == "网页 127.0.0.1" and "批量添加" in c["what"] for c in changes), changes
        assert any(c["who"] == "admin" and "紧急广播" in c["what"] for c in changes), changes
        print("PASS")
        return 0
    except Exception as error:  # the test's own report
        print("FAIL: %r" % (error,), file=sys.stderr)
        try:
            print(kit.said()[-3000:], file=sys.stderr)
        except OSError:
            pass
        return 1
    finally:
        kit.close()


if __name__ == "__main__":
    sys.exit(main())
