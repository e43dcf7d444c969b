// The page of qvtool console --web: one terminal that shows the chosen
// node's console, the list of running nodes to switch between, and the
// keyboard. The WebSocket carries the console protocol's frames unchanged
// (docs/console-protocol.md); tables.js, made by the server from the
// program's own tables, gives the code page 437 glyphs and the PC key words.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const kColumns = 80;
// PC colour number -> the terminal's colour number (blue and red, cyan and
// brown swap places); the theme below gives those numbers the PC's colours.
const kPcToAnsi = [0, 4, 2, 6, 1, 5, 3, 7];
const theme = {
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
};

const term = new Terminal({
  cols: kColumns, rows: 25, theme, scrollback: 0, cursorStyle: "underline",
  fontFamily: "'DejaVu Sans Mono', 'Liberation Mono', monospace", fontSize: 16,
  customGlyphs: true, rescaleOverlappingGlyphs: true,
});
term.open(document.getElementById("screen"));

const statusLine = document.getElementById("status");
const passwordField = document.getElementById("password");
let ws = null;
let current = 0;
let rows = 25;
let inbox = new Uint8Array(0);
let access = null;    // the server's WebAccess
let keyboard = 0;     // KeyboardState
let notice = "";

// --- frames ---
function frame(type, payload) {
  const f = new Uint8Array(3 + payload.length);
  f[0] = type; f[1] = payload.length & 0xff; f[2] = payload.length >> 8;
  f.set(payload, 3);
  return f;
}
function send(type, payload = []) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(frame(type, Uint8Array.from(payload)));
}

function sgr(attr) {
  const fg = attr & 0x0f, bg = (attr >> 4) & 0x07;
  const fgAnsi = kPcToAnsi[fg & 7] + (fg & 8);
  return "\x1b[0;38;5;" + fgAnsi + ";48;5;" + kPcToAnsi[bg] + ((attr & 0x80) ? ";5" : "") + "m";
}
function rowText(bytes, at) {
  let out = "", last = -1;
  for (let c = 0; c < kColumns; ++c) {
    const ch = bytes[at + 2 * c], attr = bytes[at + 2 * c + 1];
    if (attr !== last) { out += sgr(attr); last = attr; }
    out += ch === 0 ? " " : String.fromCodePoint(QV_CP437[ch]);
  }
  return out;
}
let cursor = { x: 1, y: 1, hidden: false };
function cursorText() {
  return "\x1b[" + cursor.y + ";" + cursor.x + "H" + (cursor.hidden ? "\x1b[?25l" : "\x1b[?25h");
}

function onFrame(type, p) {
  switch (type) {
    case 0x02: {  // SCREEN
      const n = p[0];
      if (n !== rows) { rows = n; term.resize(kColumns, rows); }
      let out = "";
      for (let r = 0; r < n && 2 + (r + 1) * 2 * kColumns <= p.length; ++r) {
        out += "\x1b[" + (r + 1) + ";1H" + rowText(p, 2 + r * 2 * kColumns);
      }
      term.write(out + cursorText());
      break;
    }
    case 0x03:  // ROW
      if (p.length >= 2 + 2 * kColumns) term.write("\x1b[" + p[0] + ";1H" + rowText(p, 2) + cursorText());
      break;
    case 0x04:  // CURSOR
      cursor = { x: p[0], y: p[1], hidden: p[2] === 1 };
      term.write(cursorText());
      break;
    case 0x05:  // KEYBOARD
      keyboard = p[0];
      if (keyboard === 1) notice = "";
      showStatus();
      break;
    case 0x40:  // ACCESS
      if (p[0] <= 2) {
        access = p[0];
        passwordField.hidden = access !== 1;
        if (access === 0) send(0x82);  // keys need nothing: take the keyboard at once
      }
      notice = p[0] === 3 ? "wrong console password" : p[0] === 4 ? "the shell is not available from the web" : "";
      showStatus();
      break;
  }
}
function onBytes(data) {
  const joined = new Uint8Array(inbox.length + data.length);
  joined.set(inbox); joined.set(data, inbox.length);
  let at = 0;
  while (joined.length - at >= 3) {
    const len = joined[at + 1] | (joined[at + 2] << 8);
    if (joined.length - at < 3 + len) break;
    onFrame(joined[at], joined.subarray(at + 3, at + 3 + len));
    at += 3 + len;
  }
  inbox = joined.slice(at);
}

function showStatus() {
  const who = ["nobody holds the keyboard", "the keyboard is yours", "another viewer holds the keyboard"][keyboard];
  const keys = access === 2 ? "watching only: this node's console takes no keys from the web"
             : access === 1 && keyboard !== 1 ? "the console password is needed for the keyboard" : who;
  statusLine.textContent = "Node " + current + ": " + keys + (notice ? " (" + notice + ")" : "");
  document.getElementById("take-button").hidden = access === 2 || keyboard === 1;
  document.getElementById("release-button").hidden = keyboard !== 1;
}

function connect(node) {
  if (ws) { ws.onclose = null; ws.close(); }
  current = node; inbox = new Uint8Array(0); access = null; keyboard = 0; notice = "";
  term.reset();
  markCurrent();
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  ws = new WebSocket(scheme + location.host + "/ws?token=" + encodeURIComponent(token) + "&node=" + node);
  ws.binaryType = "arraybuffer";
  ws.onmessage = (e) => onBytes(new Uint8Array(e.data));
  ws.onclose = () => { statusLine.textContent = "Node " + node + ": the console closed"; ws = null; };
  statusLine.textContent = "Node " + node + ": connecting";
}

// --- the node list ---
let known = [];
function markCurrent() {
  for (const b of document.querySelectorAll("#nodes button")) b.classList.toggle("current", +b.dataset.node === current);
}
async function refreshNodes() {
  try {
    const res = await fetch("nodes?token=" + encodeURIComponent(token), { cache: "no-store" });
    const nodes = await res.json();
    if (nodes.join() !== known.join()) {
      known = nodes;
      const nav = document.getElementById("nodes");
      nav.textContent = "";
      for (const n of nodes) {
        const b = document.createElement("button");
        b.textContent = "Node " + n; b.dataset.node = n;
        b.onclick = () => { connect(n); term.focus(); };
        nav.appendChild(b);
      }
      markCurrent();
      if (nodes.length === 0) statusLine.textContent = "no node is running";
    }
    const wanted = +(new URLSearchParams(location.search).get("node") || 0);
    if (!ws && nodes.length > 0 && (current === 0 || !nodes.includes(current))) {
      connect(nodes.includes(wanted) ? wanted : nodes[0]);
    }
  } catch (e) {
    statusLine.textContent = "the server does not answer";
  }
}
refreshNodes();
setInterval(refreshNodes, 3000);

// --- the keyboard ---
function cp437Of(text) {
  const out = [];
  for (const ch of text) {
    const b = QV_CP437.indexOf(ch.codePointAt(0));
    if (b > 0) out.push(b);
  }
  return out;
}
const kNamed = {
  Enter: 0x1c0d, Backspace: 0x0e08, Escape: 0x011b, Tab: 0x0f09,
  Home: 0x4700, ArrowUp: 0x4800, PageUp: 0x4900, ArrowLeft: 0x4b00, ArrowRight: 0x4d00,
  End: 0x4f00, ArrowDown: 0x5000, PageDown: 0x5100, Insert: 0x5200, Delete: 0x5300,
};
const kCtrlNamed = {
  ArrowLeft: 0x7300, ArrowRight: 0x7400, End: 0x7500, PageDown: 0x7600, Home: 0x7700, PageUp: 0x8400,
  ArrowUp: 0x8d00, ArrowDown: 0x9100, Insert: 0x9200, Delete: 0x9300, Enter: 0x1c0a,
};
const kAltNamed = {
  Home: 0x9700, ArrowUp: 0x9800, PageUp: 0x9900, ArrowLeft: 0x9b00, ArrowRight: 0x9d00,
  End: 0x9f00, ArrowDown: 0xa000, PageDown: 0xa100, Insert: 0xa200, Delete: 0xa300,
};
function keyWordOf(e) {
  const f = /^F([0-9]{1,2})$/.exec(e.key);
  if (f) {
    const n = +f[1];
    if (n >= 1 && n <= 10) return (e.altKey ? 0x68 : e.ctrlKey ? 0x5e : e.shiftKey ? 0x54 : 0x3b) + n - 1 << 8;
    if (n === 11 || n === 12) return (e.altKey ? 0x8b : e.ctrlKey ? 0x89 : e.shiftKey ? 0x87 : 0x85) + n - 11 << 8;
    return 0;
  }
  if (e.key === "Tab" && e.shiftKey) return 0x0f00;
  if (e.altKey && kAltNamed[e.key]) return kAltNamed[e.key];
  if (e.ctrlKey && kCtrlNamed[e.key]) return kCtrlNamed[e.key];
  if (kNamed[e.key]) return kNamed[e.key];
  if ([...e.key].length !== 1) return 0;
  const code = e.key.toLowerCase().codePointAt(0);
  if (e.altKey) return code < 128 ? QV_ALT_KEY_FOR_CHAR[code] : 0;
  if (e.ctrlKey) return code >= 97 && code <= 122 ? QV_KEY_FOR_CHAR[code - 96] : 0;
  const b = QV_CP437.indexOf(e.key.codePointAt(0));
  return b > 0 ? QV_KEY_FOR_CHAR[b] : 0;
}
term.attachCustomKeyEventHandler((e) => {
  if (e.type !== "keydown") return false;
  const word = keyWordOf(e);
  if (word) {
    e.preventDefault();
    if (keyboard === 1) send(0x81, [word & 0xff, word >> 8]);
  }
  return false;  // the terminal itself never sends anything
});

document.getElementById("take").onsubmit = (e) => {
  e.preventDefault();
  send(0x82, access === 1 ? cp437Of(passwordField.value) : []);
  passwordField.value = "";
  term.focus();
};
document.getElementById("release-button").onclick = () => send(0x83);
term.focus();
