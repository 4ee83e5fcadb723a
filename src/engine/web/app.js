// The page over the engine's JSON API: signed in by an HttpOnly cookie,
// each call with the X-Jiyin-CSRF header; the summary and the shown page
// refreshed every 2 s. Every text from the engine goes in as text, never as
// markup. plans.js and calendar.js add the lists.
"use strict";

const $ = (id) => document.getElementById(id);
let timer = null;
// The signed-in account: {user, role}; what the role may do decides what shows.
const me = { user: "", role: "" };
const RANK = { "查看": 1, "值班": 2, "管理员": 3 };
const mayRing = () => (RANK[me.role] || 0) >= 2;
const mayManage = () => (RANK[me.role] || 0) >= 3;
// What each shown page refreshes; plans.js and calendar.js add theirs.
const pages = { today: refreshToday, week: refreshWeek, log: refreshDayLog };
let shownPage = "today";

async function call(method, path, body) {
  const options = { method, credentials: "same-origin", headers: { "X-Jiyin-CSRF": "1" } };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    return { ok: false, status: 0, data: { error: "无法连接霁音（网络或服务已停止）。" } };
  }
  let data = null;
  try { data = await response.json(); } catch (e) { data = null; }
  if (response.status === 401 && path !== "/api/login") showLogin("登录已过期，请重新登录。");
  return { ok: response.ok, status: response.status, data };
}

// The error text of a failed call.
const failure = (result) => (result.data && result.data.error) || "操作失败（" + result.status + "）";

function say(element, text, done) {
  element.textContent = text || "";
  element.className = done ? "message done" : "message";
}

// A file the API gives (an export), saved through the browser.
async function download(path, fallbackName, messageElement) {
  let response;
  try {
    response = await fetch(path, { credentials: "same-origin", headers: { "X-Jiyin-CSRF": "1" } });
  } catch (e) {
    say(messageElement, "无法连接霁音。");
    return;
  }
  if (!response.ok) {
    let data = null;
    try { data = await response.json(); } catch (e) { data = null; }
    say(messageElement, (data && data.error) || "导出失败（" + response.status + "）");
    return;
  }
  const blob = await response.blob();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  const disposition = response.headers.get("Content-Disposition") || "";
  const named = /filename\*=UTF-8''([^;]+)/.exec(disposition);
  link.download = named ? decodeURIComponent(named[1]) : fallbackName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  say(messageElement, "已导出：" + link.download, true);
}

function showLogin(message) {
  if (timer) { clearInterval(timer); timer = null; }
  for (const dialog of document.querySelectorAll("dialog[open]")) dialog.close();
  $("panel").hidden = true;
  $("login").hidden = false;
  $("who").textContent = "";
  $("loginMessage").textContent = message;
  $("password").focus();
}

function showPanel(account) {
  me.user = account.user || "";
  me.role = account.role || "";
  $("who").textContent = me.user + "（" + me.role + "）";
  // Only what the role may do is offered; the API refuses the rest anyway.
  for (const element of document.querySelectorAll(".duty")) element.classList.toggle("not-allowed", !mayRing());
  for (const element of document.querySelectorAll(".manage")) element.hidden = !mayManage();
  $("login").hidden = true;
  $("panel").hidden = false;
  refresh();
  if (!timer) timer = setInterval(refresh, 2000);
}

// A cell, its column's caption kept for the narrow (card) layout.
function cell(row, text, className, label) {
  const td = document.createElement("td");
  td.textContent = text === undefined || text === null ? "" : String(text);
  if (className) td.className = className;
  if (label) td.dataset.label = label;
  row.appendChild(td);
  return td;
}

function button(text, className, onClick) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  if (className) b.className = className;
  b.addEventListener("click", onClick);
  return b;
}

// The captions of a table's header, for its cells' labels.
function captions(table) {
  return Array.from(table.tHead.rows[0].cells).map((th) => th.textContent);
}

// A list as the window shows it: its captions (and 操作 when rows have
// buttons), 序号, each row's cells with its status coloured, and the
// buttons `buttonsOf` gives a row (none for a role that may not change it).
function renderList(table, columns, rows, buttonsOf) {
  const head = table.tHead.rows[0];
  head.replaceChildren();
  const shownColumns = columns.concat(buttonsOf ? ["操作"] : []);
  for (const caption of shownColumns) {
    const th = document.createElement("th");
    th.textContent = caption;
    head.appendChild(th);
  }
  const body = table.tBodies[0];
  body.replaceChildren();
  rows.forEach((entry, index) => {
    const row = document.createElement("tr");
    row.dataset.id = String(entry.id);
    cell(row, index + 1, "serial", shownColumns[0]);
    entry.cells.forEach((text, i) => cell(row, text, i === 0 ? "status status-" + text : "", shownColumns[i + 1]));
    if (buttonsOf) {
      const actions = cell(row, "", "action", "操作");
      for (const b of buttonsOf(entry)) actions.appendChild(b);
    }
    body.appendChild(row);
  });
}

function renderStatus(status) {
  $("clock").textContent = (status.now || "").slice(11) || "--:--:--";
  $("nextBell").textContent = status.nextBellLine || "下一个计划：-";
  const scheme = status.scheme || {};
  $("todayScheme").hidden = !scheme.scheme;
  $("todayScheme").textContent = scheme.scheme ? "今日作息：" + scheme.scheme + "（" + scheme.schemeWhy + "）" + (scheme.week ? "，第 " + scheme.week + " 周" : "") : "";
  const playing = (status.playing || []).map((p) => p.name);
  $("playing").textContent = "正在播放：" + (playing.length ? playing.join("、") : "无");
  $("problems").textContent = status.problems || "";
  const follow = status.follow;
  $("managed").hidden = !follow;
  $("managed").textContent = follow ? follow.managed + (follow.version ? "当前方案：版本 " + follow.version + "（" + follow.published + "）" : "") : "";
  $("muteButton").hidden = !!status.mutedToday;
  $("unmuteButton").hidden = !status.mutedToday;
}

// What each list last showed: a refresh that brings the same rows leaves
// them as they are, so a button keeps its keyboard focus and a click in
// flight its target.
const shown = {};
function unchanged(list, data) {
  const text = JSON.stringify(data);
  if (shown[list] === text) return true;
  shown[list] = text;
  return false;
}

function renderToday(bells) {
  if (unchanged("today", bells)) return;
  const body = $("today").tBodies[0];
  const labels = captions($("today"));
  body.replaceChildren();
  for (const bell of bells) {
    const row = document.createElement("tr");
    row.dataset.planId = String(bell.planId);
    cell(row, bell.time, "", labels[0]);
    const name = cell(row, bell.name, "", labels[1]);
    const kind = document.createElement("span");
    kind.className = "kind";
    kind.textContent = bell.kind + (bell.output && bell.output !== "默认输出" ? " · " + bell.output : "");
    name.appendChild(kind);
    let state = bell.state;
    if (bell.outcome) state += "（" + bell.outcome + "）";
    if (bell.reason) state += "：" + bell.reason;
    if (bell.note) state += "（" + bell.note + "）";
    cell(row, state, "state state-" + bell.state, labels[2]);
    const action = cell(row, "", "action");
    if (mayRing()) {
      action.appendChild(button("立即播放", "ring", () => {
        if (confirm("现在就播放“" + bell.name + "”吗？")) act("POST", "/api/plans/" + encodeURIComponent(bell.planId) + "/ring", "已开始播放：" + bell.name);
      }));
    }
    body.appendChild(row);
  }
  $("todayEmpty").hidden = bells.length > 0;
  // When today's bells were first shown, for the page's benchmark.
  if (!performance.getEntriesByName("jiyin-today").length) performance.mark("jiyin-today");
}

function logRows(table, rows, columns) {
  const body = table.tBodies[0];
  const labels = captions(table);
  body.replaceChildren();
  for (const entry of rows.slice().reverse()) {
    const row = document.createElement("tr");
    columns(entry).forEach((text, i) => cell(row, text, "", labels[i]));
    body.appendChild(row);
  }
}

// When a run rang: its plan's second; a run rung by hand has only its end.
function runTime(entry) {
  const byHand = (entry.note || "").startsWith("立即播放");
  return byHand || !entry.beginTime ? (entry.time || "").slice(11) + "（结束）" : entry.beginTime;
}

function renderLog(rows) {
  if (unchanged("log", rows)) return;
  logRows($("log"), rows, (e) => [runTime(e), e.name, e.status + (e.note ? "（" + e.note + "）" : "")]);
  $("logEmpty").hidden = rows.length > 0;
}

async function refreshToday() {
  const today = await call("GET", "/api/today");
  if (today.ok) renderToday(today.data);
  const log = await call("GET", "/api/log");
  if (log.ok) renderLog(log.data);
}

// 本周播放安排: a heading a day, passed and silent bells greyed, why a
// bell stays silent.
async function refreshWeek() {
  const result = await call("GET", "/api/week");
  if (!result.ok || unchanged("week", result.data)) return;
  const now = $("clock").textContent;
  const todayDate = result.data.length ? result.data[0].date : "";
  const holder = $("week");
  holder.replaceChildren();
  let plays = 0, passed = 0, silent = 0;
  result.data.forEach((day, index) => {
    let dayPlays = 0, dayPassed = 0, daySilent = 0;
    const table = document.createElement("table");
    table.className = "cards week-day";
    const head = document.createElement("thead");
    const headRow = document.createElement("tr");
    const labels = ["时间", "类型", "名称", "播放内容", "说明"];
    for (const label of labels) {
      const th = document.createElement("th");
      th.textContent = label;
      headRow.appendChild(th);
    }
    head.appendChild(headRow);
    table.appendChild(head);
    const body = document.createElement("tbody");
    for (const bell of day.bells) {
      const row = document.createElement("tr");
      const gone = day.date === todayDate && bell.time < now;
      let why = bell.plays ? bell.note || "" : bell.reason || "";
      if (!bell.plays) { daySilent++; row.className = "grey"; }
      else if (gone) { dayPassed++; why = "已过"; row.className = "grey"; }
      else dayPlays++;
      [bell.time, bell.kind, bell.name, bell.music || "", why].forEach((text, i) => cell(row, text, "", labels[i]));
      body.appendChild(row);
    }
    table.appendChild(body);
    const date = new Date(day.date + "T00:00:00");
    let heading = (date.getMonth() + 1) + "月" + date.getDate() + "日 " + day.weekday;
    if (index === 0) heading += "（今天）";
    else if (index === 1) heading += "（明天）";
    if (day.scheme) heading += " · " + day.scheme + (day.week ? "（第 " + day.week + " 周）" : "");
    heading += "：" + dayPlays + " 次播放";
    if (dayPassed) heading += "，" + dayPassed + " 次已过";
    if (daySilent) heading += "，" + daySilent + " 次不播放";
    const h3 = document.createElement("h3");
    h3.textContent = heading;
    holder.appendChild(h3);
    if (day.bells.length) holder.appendChild(table);
    plays += dayPlays; passed += dayPassed; silent += daySilent;
  });
  $("weekSummary").textContent = "共 " + plays + " 次播放，今天已过 " + passed + " 次，" + silent + " 次不播放（灰色）。";
}

async function refreshDayLog() {
  if (!$("logDate").value) $("logDate").value = ($("clock").dataset.date || new Date().toISOString().slice(0, 10));
  const result = await call("GET", "/api/log?date=" + encodeURIComponent($("logDate").value));
  if (!result.ok) {
    $("dayLogEmpty").hidden = false;
    $("dayLogEmpty").textContent = failure(result);
    return;
  }
  if (unchanged("dayLog", result.data)) return;
  logRows($("dayLog"), result.data, (e) => [runTime(e), e.kind, e.name, e.status, e.note || ""]);
  $("dayLogEmpty").textContent = "这一天没有运行记录。";
  $("dayLogEmpty").hidden = result.data.length > 0;
}

async function refresh() {
  const status = await call("GET", "/api/status");
  if (!status.ok) return;
  renderStatus(status.data);
  $("clock").dataset.date = (status.data.now || "").slice(0, 10);
  if (pages[shownPage]) await pages[shownPage]();
}

async function act(method, path, done) {
  const result = await call(method, path);
  const warning = result.ok && result.data && result.data.warning;
  say($("actionMessage"), result.ok ? warning || done : failure(result), result.ok && !warning);
  refresh();
}

function showPage(name) {
  shownPage = name;
  for (const tab of document.querySelectorAll("#tabs [role=tab]")) {
    const selected = tab.id === "tab-" + name;
    tab.setAttribute("aria-selected", String(selected));
    $(tab.getAttribute("aria-controls")).hidden = !selected;
  }
  if (pages[name]) pages[name]();
}

for (const tab of document.querySelectorAll("#tabs [role=tab]")) {
  tab.addEventListener("click", () => showPage(tab.id.slice(4)));
}
// The dialogs' 关闭 and 取消.
for (const close of document.querySelectorAll("dialog .close")) {
  close.addEventListener("click", () => close.closest("dialog").close());
}

$("loginForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const result = await call("POST", "/api/login", { user: $("user").value.trim(), password: $("password").value });
  $("password").value = "";
  if (result.ok) showPanel(result.data);
  else showLogin(failure(result));
});
$("stopButton").addEventListener("click", () => act("POST", "/api/stop", "已停止"));
$("muteButton").addEventListener("click", () => {
  if (confirm("今天余下的每天、每周、每月计划都不再播放，确定吗？")) act("POST", "/api/today/mute", "今日已静音");
});
$("unmuteButton").addEventListener("click", () => act("DELETE", "/api/today/mute", "已恢复今日计划"));
$("testAlertButton").addEventListener("click", async () => {
  say($("actionMessage"), "正在发送测试消息…", true);
  const result = await call("POST", "/api/alerts/test");
  const error = result.ok ? result.data.error : failure(result);
  say($("actionMessage"), error ? "测试消息发送失败：" + error : "测试消息已发送", !error);
});
$("logoutButton").addEventListener("click", async () => {
  await call("POST", "/api/logout");
  showLogin("已退出登录");
});
$("logDate").addEventListener("change", () => refreshDayLog());
$("exportLog").addEventListener("click", () => {
  const date = $("logDate").value;
  download("/api/log.csv?date=" + encodeURIComponent(date), "运行日志-" + date + ".csv", $("dayLogEmpty"));
  $("dayLogEmpty").hidden = false;
});

// 紧急广播: a text said on every output the plans use, N times, after a
// confirmation; 停止广播 ends it.
$("emergencyButton").addEventListener("click", () => {
  say($("emergencyMessage"), "");
  $("emergencyDialog").showModal();
  $("emergencyText").focus();
});
function emergencyKindChanged() {
  const file = document.querySelector("input[name=emergencyKind]:checked").value === "file";
  $("emergencyTextRow").hidden = file;
  $("emergencyFileRow").hidden = !file;
}
for (const radio of document.querySelectorAll("input[name=emergencyKind]")) radio.addEventListener("change", emergencyKindChanged);
$("emergencyForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const file = document.querySelector("input[name=emergencyKind]:checked").value === "file";
  const text = $("emergencyText").value.trim();
  const sound = $("emergencyFile").value;
  const repeat = Number($("emergencyRepeat").value);
  if (!file && !text) return say($("emergencyMessage"), "请输入播报文字");
  if (file && !sound) return say($("emergencyMessage"), "请选择声音文件");
  const what = file ? sound.split("/").pop() : text.slice(0, 40);
  if (!confirm("立即停止正在播放的计划，紧急广播“" + what + "”" + repeat + " 次，确定吗？")) return;
  const result = await call("POST", "/api/emergency", file ? { file: sound, repeat } : { text, repeat });
  say($("emergencyMessage"), result.ok ? "紧急广播已开始。" : failure(result), result.ok);
  refresh();
});
$("emergencyStop").addEventListener("click", async () => {
  const result = await call("DELETE", "/api/emergency");
  say($("emergencyMessage"), result.ok ? (result.data.stopped ? "紧急广播已停止。" : "没有正在进行的紧急广播。") : failure(result), result.ok);
  refresh();
});

call("GET", "/api/me").then((result) => { if (result.ok) showPanel(result.data); else showLogin(""); });
