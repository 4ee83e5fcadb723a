#!/usr/bin/python3
"""The 分机 tab of a centre in a real browser, against one jiyind on a
private bus: a follower made with jiyinctl listed as 未连接, a broadcast for
one group sent from the tab (recorded with its group), a plan kept for
another group (recorded, and an unknown plan refused with its reason).

Usage: test_page_followers.py JIYIND JIYINCTL PROVISION SCHEMA
"""
import os
import sys
import subprocess

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagekit import PASSWORD, Kit, wait_for  # noqa: E402


def changes(kit):
    out = subprocess.run(["sqlcipher", "-batch", os.path.join(kit.data, "Data.dll")],
                         input=b"PRAGMA key='mpo&tkw';\nselect What || '|' || ValueAfter from tb_Change;\n",
                         capture_output=True, check=True)
    return out.stdout.decode()


def main():
    jiyind, jiyinctl, provision, schema = sys.argv[1:5]
    kit = Kit(jiyind, jiyinctl, provision, schema)
    try:
        kit.start_sound(bus=True)
        music = kit.tone("铃.mp3", 1)
        kit.make_database("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                          "LimitBeginDate, LimitEndDate) values ('每天定时播放', '已启用', '宿舍熄灯', '每天', '21:30:00', "
                          "'21:30:10', '%s', '不限制', '不限制');" % music)
        for name, group in (("jxl-1", "教学楼"), ("ssl-1", "宿舍楼")):
            made = kit.jiyinctl("follower", "add", name, "--group", group)
            assert made.returncode == 0, made.stderr.decode()
        kit.start_jiyind()
        assert kit.jiyinctl("web-password", stdin=PASSWORD + "\n").returncode == 0
        wait_for("the page is served", lambda: "网页管理已启动" in kit.said(), 30)

        driver = kit.browser(1200, 900)
        wait = WebDriverWait(driver, 20)
        driver.get(kit.url())
        wait.until(EC.visibility_of_element_located((By.ID, "password"))).send_keys(PASSWORD)
        driver.find_element(By.ID, "loginButton").click()
        wait.until(EC.visibility_of_element_located((By.ID, "tab-followers"))).click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "followers"), "jxl-1"))
        rows = driver.execute_script("return Array.from(document.querySelectorAll('#followers tbody tr'), r => r.innerText);")
        assert any("jxl-1" in r and "教学楼" in r and "未连接" in r for r in rows), rows

        # A broadcast for the 教学楼 only; an empty one is refused on the page.
        driver.find_element(By.CSS_SELECTOR, "#followerEmergencyForm button[type=submit]").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "followerEmergencyMessage"), "请输入播报文字"))
        driver.find_element(By.ID, "followerEmergencyText").send_keys("请各班到操场集合")
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#followerEmergencyGroups input[value='教学楼']"))).click()
        driver.find_element(By.CSS_SELECTOR, "#followerEmergencyForm button[type=submit]").click()
        driver.switch_to.alert.accept()
        wait.until(EC.text_to_be_present_in_element((By.ID, "followerEmergencyMessage"), "已发往分机"))
        wait_for("the broadcast recorded", lambda: "分机紧急广播|请各班到操场集合（教学楼）" in changes(kit), 10)

        # The dorm's plan kept for the dorm; a plan that is not there refused.
        driver.find_element(By.ID, "planGroupsId").send_keys("1")
        driver.find_element(By.ID, "planGroupsList").send_keys("宿舍楼")
        driver.find_element(By.CSS_SELECTOR, "#planGroupsForm button").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "planGroupsMessage"), "计划“宿舍熄灯”用于：宿舍楼"))
        wait_for("the groups recorded", lambda: "设置计划的分机组|宿舍熄灯：宿舍楼" in changes(kit), 10)
        box = driver.find_element(By.ID, "planGroupsId")
        box.clear()
        box.send_keys("99")
        driver.find_element(By.CSS_SELECTOR, "#planGroupsForm button").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "planGroupsMessage"), "没有 ID 为 99 的计划"))
        print("ok: followers listed, a broadcast for one group sent and recorded, a plan kept for a group")
    finally:
        kit.close()


if __name__ == "__main__":
    main()
