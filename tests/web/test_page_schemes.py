#!/usr/bin/python3
"""Timetables (作息方案) in a real browser and from a shell, against one
jiyind on a private bus: timetables made on the page's 作息方案 tab, a plan
put into one from the plan editor with a 单双周 rotation, today switched to
a rainy day with jiyinctl and shown silent on the page with why, then
switched back from the page.

Usage: test_page_schemes.py JIYIND JIYINCTL PROVISION SCHEMA
"""
import datetime
import json
import os
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagekit import PASSWORD, Kit, wait_for  # noqa: E402


def today_row(driver, name):
    # Read in one step: the list may be drawn again between two reads.
    texts = driver.execute_script("return Array.from(document.querySelectorAll('#today tbody tr'), r => r.innerText);")
    return next((text for text in texts if name in text), "")


def main():
    jiyind, jiyinctl, provision, schema = sys.argv[1:5]
    kit = Kit(jiyind, jiyinctl, provision, schema)
    try:
        kit.start_sound(bus=True)
        music = kit.tone("起床.mp3", 2)
        kit.make_database()
        kit.start_jiyind()
        assert kit.jiyinctl("web-password", stdin=PASSWORD + "\n").returncode == 0
        wait_for("the page is served", lambda: "网页管理已启动" in kit.said(), 30)
        # A bell later today (or the last second of it, late in the evening).
        now = datetime.datetime.now()
        bell = min(now + datetime.timedelta(minutes=30), now.replace(hour=23, minute=59, second=0))
        bell_time = bell.strftime("%H:%M:%S")
        end_time = (bell + datetime.timedelta(seconds=20)).strftime("%H:%M:%S")
        monday = (now - datetime.timedelta(days=now.weekday())).date()

        driver = kit.browser(1200, 900)
        wait = WebDriverWait(driver, 20)
        driver.get(kit.url())
        wait.until(EC.visibility_of_element_located((By.ID, "password"))).send_keys(PASSWORD)
        driver.find_element(By.ID, "loginButton").click()
        wait.until(EC.visibility_of_element_located((By.ID, "tab-schemes"))).click()

        # Two timetables; the first is the default. An empty name is refused.
        driver.find_element(By.CSS_SELECTOR, "#schemeAddForm button").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "schemeMessage"), "请填写作息方案名称"))
        for name in ("冬季作息", "雨天作息"):
            box = driver.find_element(By.ID, "schemeName")
            box.clear()
            box.send_keys(name)
            driver.find_element(By.CSS_SELECTOR, "#schemeAddForm button").click()
            wait.until(EC.text_to_be_present_in_element((By.ID, "schemes"), name))
        wait.until(EC.text_to_be_present_in_element((By.ID, "schemeToday"), "今天：冬季作息（默认方案）"))
        # This week is the first: the 单周 bell rings this week.
        driver.execute_script("document.getElementById('anchorDate').value = arguments[0];", monday.isoformat())
        driver.find_element(By.CSS_SELECTOR, "#anchorForm button").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "schemeMessage"), "第 1 周为"))

        # A daily plan of 冬季作息, 单周, from the editor.
        driver.find_element(By.ID, "tab-plans").click()
        driver.find_element(By.CSS_SELECTOR, ".kind-tab[data-kind='每天定时播放']").click()
        driver.find_element(By.ID, "addPlan").click()
        wait.until(EC.visibility_of_element_located((By.ID, "planName"))).send_keys("起床铃")
        Select(driver.find_element(By.ID, "planScheme")).select_by_value("冬季作息")
        Select(driver.find_element(By.ID, "planRotation")).select_by_visible_text("单周")
        driver.find_element(By.ID, "planMusic").send_keys(music)
        driver.execute_script("document.getElementById('planBegin').value = arguments[0];"
                              "document.getElementById('planEnd').value = arguments[1];", bell_time, end_time)
        driver.find_element(By.ID, "planSave").click()
        try:
            wait.until(EC.invisibility_of_element_located((By.ID, "planDialog")))
        except Exception:
            raise AssertionError("not saved: " + driver.find_element(By.ID, "planFormMessage").text)
        wait.until(EC.text_to_be_present_in_element((By.ID, "plans"), "冬季作息"))
        assert "单周" in driver.find_element(By.ID, "plans").text

        # The summary and the week name the day's timetable.
        driver.find_element(By.ID, "tab-week").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "week"), "冬季作息（第 1 周）"))
        wait.until(EC.text_to_be_present_in_element((By.ID, "todayScheme"), "今日作息：冬季作息（默认方案），第 1 周"))

        # Rain: today switched from a shell; the page shows the bell silent and why.
        listed = json.loads(kit.jiyinctl("scheme", "list").stdout.decode())
        assert [s["name"] for s in listed["schemes"]] == ["冬季作息", "雨天作息"], listed
        switched = kit.jiyinctl("scheme", "today", "雨天作息")
        assert switched.returncode == 0 and "按作息方案“雨天作息”" in switched.stdout.decode(), switched
        wrong = kit.jiyinctl("scheme", "today", "秋季作息")
        assert wrong.returncode == 1 and "不存在" in wrong.stderr.decode(), wrong
        driver.find_element(By.ID, "tab-today").click()
        wait_for("the bell silent with why", lambda: "不播放：当日为雨天作息" in today_row(driver, "起床铃"), 15)
        wait.until(EC.text_to_be_present_in_element((By.ID, "todayScheme"), "雨天作息（当日切换）"))

        # And back from the page.
        driver.find_element(By.ID, "tab-schemes").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "switches"), "雨天作息"))
        driver.find_element(By.ID, "clearSwitch").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "schemeMessage"), "恢复按日历的作息方案"))
        driver.find_element(By.ID, "tab-today").click()
        wait_for("the bell rings again", lambda: "起床铃" in today_row(driver, "起床铃") and "不播放" not in today_row(driver, "起床铃"), 15)

        # A classroom app's timetable from a shell: previewed, then imported
        # into a timetable of its own; the page lists its plans.
        cses = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "cses", "middle-school.yaml")
        preview = kit.jiyinctl("scheme", "import-cses", cses, "--scheme", "课表作息", "--start-music", music, "--end-music", music, "--dry-run")
        assert preview.returncode == 0 and "第1节上课 08:00（单周）" in preview.stdout.decode(), preview
        assert "共 8 个计划（未导入）" in preview.stdout.decode(), preview
        imported = kit.jiyinctl("scheme", "import-cses", cses, "--scheme", "课表作息", "--start-music", music, "--end-music", music)
        assert imported.returncode == 0 and "已导入作息方案“课表作息”的 8 个计划" in imported.stdout.decode(), imported
        driver.find_element(By.ID, "tab-plans").click()
        driver.find_element(By.CSS_SELECTOR, ".kind-tab[data-kind='每周定时播放']").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "plans"), "第1节上课 08:00（单周）"))
        assert "课表作息" in driver.find_element(By.ID, "plans").text

        # The same file from the page, into another timetable, 上课 bells alone.
        driver.find_element(By.ID, "tab-schemes").click()
        driver.find_element(By.ID, "importCses").click()
        wait.until(EC.visibility_of_element_located((By.ID, "csesFile"))).send_keys(os.path.abspath(cses))
        scheme_box = driver.find_element(By.ID, "csesScheme")
        assert scheme_box.get_attribute("value") == "middle-school", scheme_box.get_attribute("value")
        scheme_box.clear()
        scheme_box.send_keys("课表二")
        driver.find_element(By.ID, "csesStart").send_keys(music)
        driver.find_element(By.ID, "csesPreviewButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "csesMessage"), "共 4 个计划"))
        assert "第1节上课 08:10" in driver.find_element(By.ID, "csesPreview").text
        driver.find_element(By.ID, "csesButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "csesMessage"), "已导入作息方案“课表二”的 4 个计划"))
        driver.find_element(By.CSS_SELECTOR, "#csesDialog .close").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "schemes"), "课表二"))

        # Each step is in the record of changes, with who and from where.
        changes = json.loads(kit.jiyinctl("changes").stdout.decode())
        steps = [(c["what"], c["from"]) for c in changes if "作息方案" in c["what"]]
        assert ("切换当日作息方案", "jiyinctl") in steps and ("取消当日作息方案切换", "网页 127.0.0.1") in steps, steps
        print("PASS")
        return 0
    except Exception as error:  # the test's own report
        import traceback
        traceback.print_exc()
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
