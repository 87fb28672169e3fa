// SPDX-License-Identifier: MIT
// nightly.js: the steps of nightly.cmd that read files byte by byte or word by word,
// which cmd cannot do: run by the Windows Script Host (cscript, part of Windows), from
// nightly.cmd only:
//   cscript //nologo nightly.js COMMAND ARGUMENTS...
// Each command writes its result on standard output and ends with an exit code:
//   check LIST        whether LIST is a whole nodelist: 0 it is; 10 it is empty; 11 its
//                     first line is no nodelist header; 19 its last line ends without a
//                     line end; 12 its CRC (printed: "HAVE WANT") is not its header's
//   entries FILE      the routed addresses of a route file (every word after a line's
//                     first, comment lines left out)
//   statements FILE FORMAT
//                     the route statements of an include file of rou's FORMAT: its
//                     lines but comments (and fidogate's NetMail), SBBSecho's
//                     sections, ENiGMA's routes, the masks of Mystic's fields, the
//                     rules of JSON
//   config CONFIG STAGE HUB_MAP OUT
//                     writes OUT, a copy of tansel's CONFIG whose "writefile",
//                     "treefile" and "readfile HUB_MAP" lines name the folder STAGE
//   nodelists LISTING FOLDER NAME DIFFNAME
//                     the newest nodelist file among the names of LISTING (files of
//                     FOLDER): a list NAME.ddd, a zip NAME.Zdd; prints its name (or
//                     nothing) and then, one a line, every file of FOLDER newer than it
//                     that cannot be used, with why: 0 there is a list to use and no
//                     newer file that cannot be used, 18 there is such a file, 1 there
//                     is no list at all
//   members LISTING NAME
//                     the lists NAME.ddd among the names of an archive's LISTING
//   quote FILE KIND   the lines of tansel's console FILE that say its configuration is
//                     wrong (KIND wrong: " Undefined keyword", "error in AKA source
//                     address token", "error in AKA dest address token", "Link with
//                     ... not defined in tansel.cfg") or that tell an error (KIND
//                     error), each in quotes, "; " between: 1 when there is none
//   same A B          0 when the files hold the same bytes, 1 when not (or B is missing)
//   replace FILE FROM TO
//                     the lines of FILE with every FROM in them made TO
// A nodelist is read as the bytes it holds: a text stream read as UTF-16 gives two bytes
// a character, whatever the system's code page.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var args = WScript.Arguments;

// The bytes of a file, as an array of numbers.
function read_bytes(name) {
  var size = fso.GetFile(name).Size;
  var bytes = [];
  if (size == 0) return bytes;
  var stream = fso.OpenTextFile(name, 1, false, -1);
  var text = stream.AtEndOfStream ? "" : stream.ReadAll();
  stream.Close();
  // A stream that began with FF FE read it as a byte order mark and left it out.
  if (text.length * 2 + 1 < size) bytes.push(0xff, 0xfe);
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    bytes.push(c & 255, c >> 8);
  }
  // The last byte of a file of odd size: read as text of the system's code page, which
  // keeps the line-end bytes and 0x1A as they are.
  if (bytes.length < size) {
    var tail = fso.OpenTextFile(name, 1, false, 0);
    var all = tail.ReadAll();
    tail.Close();
    var last = all.charCodeAt(all.length - 1);
    bytes.push(last < 256 ? last : 0x3f);
  }
  return bytes;
}

// The lines of a text file (CR LF or LF), without their line ends, as text of the
// system's code page: written back so (write_text), every byte stays as it was.
function read_lines(name) {
  if (fso.GetFile(name).Size == 0) return [];
  var stream = fso.OpenTextFile(name, 1, false, 0);
  var text = stream.ReadAll();
  stream.Close();
  var lines = text.split("\n");
  if (lines[lines.length - 1] == "") lines.pop();
  for (var i = 0; i < lines.length; i++) lines[i] = lines[i].replace(/\r$/, "");
  return lines;
}

function words(line) {
  var w = line.replace(/^[ \t]+/, "").split(/[ \t]+/);
  return w.length == 1 && w[0] == "" ? [] : w;
}

// A file written as text of the system's code page.
function write_text(name, text) {
  var stream = fso.CreateTextFile(name, true, false);
  stream.Write(text);
  stream.Close();
}

function check(name) {
  var bytes = read_bytes(name);
  if (bytes.length == 0) return 10;
  var end = 0;
  while (end < bytes.length && bytes[end] != 10) end++;
  var header = "";
  for (var i = 0; i < end; i++) header += String.fromCharCode(bytes[i]);
  header = header.replace(/\r$/, "");
  if (!/^;A .*[Nn]odelist/.test(header)) return 11;
  // A line end, then at most the end-of-file byte 0x1A.
  var last = bytes[bytes.length - 1];
  var before = bytes.length > 1 ? bytes[bytes.length - 2] : -1;
  if (last != 10 && !(last == 26 && before == 10)) return 19;
  // The header's last word after " : " is the CRC-16 (XMODEM) of every byte after the
  // header line, an end-of-file byte 0x1A left out; 00000: none.
  var match = /: *([0-9]{1,5}) *$/.exec(header);
  if (!match || parseInt(match[1], 10) == 0) return 0;
  var want = parseInt(match[1], 10);
  var table = [];
  for (var n = 0; n < 256; n++) {
    var c = n << 8;
    for (var k = 0; k < 8; k++) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) & 0xffff : (c << 1) & 0xffff;
    table[n] = c;
  }
  var crc = 0;
  var stop = last == 26 ? bytes.length - 1 : bytes.length;
  for (var j = end + 1; j < stop; j++) crc = ((crc << 8) ^ table[((crc >> 8) ^ bytes[j]) & 255]) & 0xffff;
  if (crc == want) return 0;
  WScript.Echo(crc + " " + want);
  return 12;
}

function entries(name) {
  var lines = read_lines(name);
  var n = 0;
  for (var i = 0; i < lines.length; i++) {
    var w = words(lines[i]);
    if (w.length > 1 && w[0].charAt(0) != ";") n += w.length - 1;
  }
  WScript.Echo(n);
  return 0;
}

function statements(name, format) {
  var lines = read_lines(name);
  var n = 0;
  for (var i = 0; i < lines.length; i++) {
    var w = words(lines[i]);
    if (format == "json") {
      if (/"next_hop": "[^"]*", "line":/.test(lines[i])) n++;
    } else if (format == "sbbsecho") {
      if (/^\[node:/.test(lines[i])) n++;
    } else if (format == "enigma") {
      if (/": \{ "address": /.test(lines[i])) n++;
    } else if (format == "mystic") {
      if (w.length > 1 && !/^[#;]/.test(w[0])) {
        for (var m = 1; m < w.length; m++) if (w[m].charAt(0) != "!") n++;
      }
    } else if (format == "fidogate" && w.length == 1 && w[0].toLowerCase() == "netmail") {
      continue;
    } else if (w.length > 0 && !/^[#;]/.test(w[0])) {
      n++;
    }
  }
  WScript.Echo(n);
  return 0;
}

function plain(name) {
  while (name.substring(0, 2) == ".\\" || name.substring(0, 2) == "./") name = name.substring(2);
  return name.toLowerCase();
}

function config(name, stage, map, out) {
  var lines = read_lines(name);
  var text = "";
  var reads_map = false;
  for (var i = 0; i < lines.length; i++) {
    var w = words(lines[i]);
    var key = w.length > 0 ? w[0].toLowerCase() : "";
    if (key == "writefile") {
      text += "writefile " + stage + "\\routes\r\n";
    } else if (key == "treefile") {
      text += "treefile " + stage + "\\tree\r\n";
    } else if (key == "readfile" && w.length > 1 && plain(w[1]) == plain(map)) {
      text += "readfile " + stage + "\\map\r\n";
      reads_map = true;
    } else {
      text += lines[i] + "\r\n";
    }
  }
  write_text(out, text);
  return reads_map ? 0 : 1;
}

function day_name(base, name, letters) {
  var dot = name.lastIndexOf(".");
  if (dot < 0 || name.substring(0, dot).toLowerCase() != base.toLowerCase()) return "";
  var ext = name.substring(dot + 1).toLowerCase();
  return new RegExp("^([0-9]" + letters + ")[0-9][0-9]$").test(ext) ? ext : "";
}

function nodelists(listing, folder, name, diff) {
  var names = read_lines(listing);
  var newest = "";
  var newest_time = 0;
  var unusable = [];
  for (var i = 0; i < names.length; i++) {
    var file = names[i];
    if (file == "") continue;
    var dot = file.lastIndexOf(".");
    if (dot < 0) continue;
    var stem = file.substring(0, dot).toLowerCase();
    var ext = file.substring(dot + 1).toLowerCase();
    if (stem != name.toLowerCase() && stem != diff.toLowerCase()) continue;
    var time = new Date(fso.GetFile(folder + "\\" + file).DateLastModified).getTime();
    var why = "";
    if (stem == name.toLowerCase() && /^([0-9]|z)[0-9][0-9]$/.test(ext)) {
      if (newest == "" || time > newest_time) {
        newest = file;
        newest_time = time;
      }
      continue;
    } else if (/^[0-9a-z][0-9][0-9]$/.test(ext)) {
      why = stem == diff.toLowerCase()
          ? "a nodediff: this script applies none, it takes whole lists " + name + ".ddd"
          : "an archive of a kind this script does not unpack (it unpacks " + name + ".Zdd with tar)";
    } else if (/^(zip|arc|arj|lzh|lha|rar|7z|gz|txt|lst)$/.test(ext)) {
      why = "a name this script does not take (it takes " + name + ".ddd and " + name + ".Zdd)";
    } else {
      continue;
    }
    unusable.push({file: file, time: time, why: why});
  }
  WScript.Echo(newest);
  var code = newest == "" ? 1 : 0;
  for (var j = 0; j < unusable.length; j++) {
    if (newest == "" || unusable[j].time > newest_time) {
      WScript.Echo(folder + "\\" + unusable[j].file + " (" + unusable[j].why + ")");
      code = 18;
    }
  }
  return code;
}

function members(listing, name) {
  var names = read_lines(listing);
  for (var i = 0; i < names.length; i++) {
    var member = names[i];
    if (/[\/\\]/.test(member)) continue;
    if (day_name(name, member, "") != "") WScript.Echo(member);
  }
  return 0;
}

function quote(name, kind) {
  var lines = read_lines(name);
  var wanted = kind == "wrong"
      ? [" Undefined keyword ", "error in AKA source address token",
         "error in AKA dest address token", " not defined in tansel.cfg"]
      : ["Error", "error", "Can`t", "not configured"];
  var quoted = [];
  for (var i = 0; i < lines.length; i++) {
    for (var j = 0; j < wanted.length; j++) {
      if (lines[i].indexOf(wanted[j]) >= 0) {
        quoted.push("\"" + lines[i].replace(/^[\xfe\u25a0 ]+/, "").replace(/ +$/, "") + "\"");
        break;
      }
    }
  }
  if (quoted.length == 0) return 1;
  WScript.Echo(quoted.join("; "));
  return 0;
}

function same(a, b) {
  if (!fso.FileExists(b)) return 1;
  var x = read_bytes(a);
  var y = read_bytes(b);
  if (x.length != y.length) return 1;
  for (var i = 0; i < x.length; i++) if (x[i] != y[i]) return 1;
  return 0;
}

function replace(name, from, to) {
  var lines = read_lines(name);
  for (var i = 0; i < lines.length; i++) WScript.Echo(lines[i].split(from).join(to));
  return 0;
}

var code = 2;
try {
  switch (args.length > 0 ? args(0) : "") {
    case "check": code = check(args(1)); break;
    case "entries": code = entries(args(1)); break;
    case "statements": code = statements(args(1), args(2)); break;
    case "config": code = config(args(1), args(2), args(3), args(4)); break;
    case "nodelists": code = nodelists(args(1), args(2), args(3), args(4)); break;
    case "members": code = members(args(1), args(2)); break;
    case "quote": code = quote(args(1), args(2)); break;
    case "same": code = same(args(1), args(2)); break;
    case "replace": code = replace(args(1), args(2), args(3)); break;
    default: WScript.Echo("nightly.js: unknown command"); break;
  }
} catch (e) {
  WScript.Echo("nightly.js: " + (e.message || "error " + e.number));
  code = 2;
}
WScript.Quit(code);
