// The page over the engine's JSON API: signed in by an HttpOnly cookie,
// each call with the X-Jiyin-CSRF header; refreshed every 2 s.
"use strict";

const $ = (id) => document.getElementById(id);
let timer = null;

async function call(method, path, body) {
  const options = { method, credentials: "same-origin", headers: { "X-Jiyin-CSRF": "1" } };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let data = null;
  try { data = await response.json(); } catch (e) { data = null; }
  if (response.status === 401 && path !== "/api/login") showLogin("");
  return { ok: response.ok, status: response.status, data };
}

function showLogin(message) {
  if (timer) { clearInterval(timer); timer = null; }
  $("panel").hidden = true;
  $("login").hidden = false;
  $("loginMessage").textContent = message;
  $("password").focus();
}

function showPanel() {
  $("login").hidden = true;
  $("panel").hidden = false;
  refresh();
  if (!timer) timer = setInterval(refresh, 2000);
}

function cell(row, text, className) {
  const td = document.createElement("td");
  td.textContent = text;
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

function renderStatus(status) {
  $("clock").textContent = (status.now || "").slice(11) || "--:--:--";
  $("nextBell").textContent = status.nextBellLine || "下一个计划：-";
  const playing = (status.playing || []).map((p) => p.name);
  $("playing").textContent = "正在播放：" + (playing.length ? playing.join("、") : "无");
  $("problems").textContent = status.problems || "";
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
  body.replaceChildren();
  for (const bell of bells) {
    const row = document.createElement("tr");
    row.dataset.planId = String(bell.planId);
    cell(row, bell.time);
    const name = cell(row, bell.name);
    const kind = document.createElement("span");
    kind.className = "kind";
    kind.textContent = bell.kind + (bell.output && bell.output !== "默认输出" ? " · " + bell.output : "");
    name.appendChild(kind);
    let state = bell.state;
    if (bell.outcome) state += "（" + bell.outcome + "）";
    if (bell.reason) state += "：" + bell.reason;
    if (bell.note) state += "（" + bell.note + "）";
    cell(row, state, "state state-" + bell.state);
    const action = cell(row, "");
    const ring = document.createElement("button");
    ring.type = "button";
    ring.className = "ring";
    ring.textContent = "立即播放";
    ring.addEventListener("click", () => {
      if (confirm("现在就播放“" + bell.name + "”吗？")) act("POST", "/api/plans/" + encodeURIComponent(bell.planId) + "/ring", "已开始播放：" + bell.name);
    });
    action.appendChild(ring);
    body.appendChild(row);
  }
  $("todayEmpty").hidden = bells.length > 0;
}

function renderLog(rows) {
  if (unchanged("log", rows)) return;
  const body = $("log").tBodies[0];
  body.replaceChildren();
  for (const entry of rows.slice().reverse()) {
    const row = document.createElement("tr");
    // When the bell rang: its plan's second; a run rung by hand has only
    // its end.
    const byHand = (entry.note || "").startsWith("立即播放");
    cell(row, byHand || !entry.beginTime ? (entry.time || "").slice(11) + "（结束）" : entry.beginTime);
    cell(row, entry.name);
    cell(row, entry.status + (entry.note ? "（" + entry.note + "）" : ""));
    body.appendChild(row);
  }
  $("logEmpty").hidden = rows.length > 0;
}

async function refresh() {
  const status = await call("GET", "/api/status");
  if (!status.ok) return;
  renderStatus(status.data);
  const today = await call("GET", "/api/today");
  if (today.ok) renderToday(today.data);
  const log = await call("GET", "/api/log");
  if (log.ok) renderLog(log.data);
}

async function act(method, path, done) {
  const result = await call(method, path);
  const warning = result.ok && result.data && result.data.warning;
  $("actionMessage").textContent = result.ok ? warning || done : (result.data && result.data.error) || "操作失败";
  $("actionMessage").className = result.ok && !warning ? "message done" : "message";
  refresh();
}

$("loginForm").addEventListener("submit", async (event) => {
  event.preventDefault();
  const result = await call("POST", "/api/login", { password: $("password").value });
  $("password").value = "";
  if (result.ok) showPanel();
  else showLogin((result.data && result.data.error) || "登录失败");
});
$("stopButton").addEventListener("click", () => act("POST", "/api/stop", "已停止"));
$("muteButton").addEventListener("click", () => {
  if (confirm("今天余下的每天、每周、每月计划都不再播放，确定吗？")) act("POST", "/api/today/mute", "今日已静音");
});
$("unmuteButton").addEventListener("click", () => act("DELETE", "/api/today/mute", "已恢复今日计划"));
$("logoutButton").addEventListener("click", async () => {
  await call("POST", "/api/logout");
  showLogin("已退出登录");
});

call("GET", "/api/status").then((result) => { if (result.ok) showPanel(); else showLogin(""); });
