#!/usr/bin/python3
"""The page's first paint on a phone-sized headless Chromium (390×844,
touch, pixel ratio 2), signed in, against jiyind with 10,000 plans: for
each of N loads of the page, from navigation start to the first contentful
paint, and to today's bells shown (the page's own mark "jiyin-today");
min / median / p99 / max.

Usage: bench_page.py JIYIND JIYINCTL PROVISION SCHEMA [loads, default 200]
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from pagekit import PASSWORD, Kit, wait_for  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def spread(name, values):
    values = sorted(values)
    p99 = values[min(len(values) - 1, int(round(0.99 * (len(values) - 1))))]
    print("%s min %.0f / median %.0f / p99 %.0f / max %.0f ms (%d loads)"
          % (name, values[0], statistics.median(values), p99, values[-1], len(values)))


def main():
    jiyind, jiyinctl, provision, schema = sys.argv[1:5]
    loads = int(sys.argv[5]) if len(sys.argv) > 5 else 200
    kit = Kit(jiyind, jiyinctl, provision, schema)
    try:
        kit.start_sound()
        music = kit.tone("bell.mp3", 1)
        # 10,000 plans, 2,500 of them daily (today's list).
        kit.make_database(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 9999) "
            "insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, "
            "LimitEndDate) select case i % 4 when 0 then '每周定时播放' when 1 then '每月定时播放' when 2 then '一次性定时播放' "
            "else '每天定时播放' end, '已启用', '计划 ' || i, case i % 4 when 0 then '周日' when 1 then '每月 31 号' "
            "when 2 then '2030-01-01' else '每天' end, printf('%02d:%02d:%02d', i / 3600 % 24, i / 60 % 60, i % 60), "
            "'23:59:59', 'MUSIC', '不限制', '不限制' from n;\n"
            .replace("MUSIC", music.replace("'", "''")))
        kit.start_jiyind()
        assert kit.jiyinctl("user", "passwd", "admin", stdin=PASSWORD + "\n").returncode == 0
        wait_for("the page is served", lambda: "网页管理已启动" in kit.said(), 60)
        phone = kit.browser(390, 844, phone=True)
        phone.get(kit.url())
        wait = WebDriverWait(phone, 30)
        wait.until(EC.visibility_of_element_located((By.ID, "password"))).send_keys(PASSWORD)
        phone.find_element(By.ID, "loginButton").click()
        wait.until(EC.text_to_be_present_in_element((By.ID, "who"), "admin"))
        paints, shown = [], []
        for _ in range(loads):
            phone.get(kit.url())
            WebDriverWait(phone, 30).until(
                lambda d: d.execute_script("return performance.getEntriesByName('jiyin-today').length > 0"))
            paints.append(phone.execute_script(
                "return performance.getEntriesByName('first-contentful-paint')[0].startTime"))
            shown.append(phone.execute_script("return performance.getEntriesByName('jiyin-today')[0].startTime"))
        print("jiyind: 10,000 plans (2,500 of them today's); a phone-sized headless Chromium, signed in")
        spread("navigation -> first contentful paint:", paints)
        spread("navigation -> today's bells shown:   ", shown)
        return 0
    finally:
        kit.close()


if __name__ == "__main__":
    sys.exit(main())
