// The page around the game: the canvas's portrait box, the save folder in the browser's own
// storage (IndexedDB), sound that starts on the first touch, the back gesture, and the offline
// copy. The game calls Module.catcrowdSaved after each save and Module.catcrowdFirstPicture once.
"use strict";

var catcrowdPage = { loadStart: performance.now(), firstPicture: null, syncing: false,
                     syncAgain: false, lastSync: null, stopped: null, picturesDrawn: 0 };

(function () {
  var canvas = document.getElementById("canvas");
  var status = document.getElementById("status");
  var query = new URLSearchParams(window.location.search);

  // Phones in portrait fill their screen; wider windows show the game as a 9:16 column.
  function box() {
    var w = window.innerWidth;
    var h = window.innerHeight;
    if (w * 4 > h * 3) {
      w = Math.floor(h * 9 / 16);
    }
    return { width: w, height: h };
  }

  function fitCanvas() {
    var b = box();
    canvas.style.width = b.width + "px";
    canvas.style.height = b.height + "px";
  }
  fitCanvas();
  // Before SDL's own handler, which reads the canvas's CSS size.
  window.addEventListener("resize", fitCanvas);

  // ?stage=Normal opens a stage as --stage does; ?lang and ?seed as on the command line.
  var args = [];
  [["stage", "--stage"], ["lang", "--lang"], ["seed", "--seed"]].forEach(function (pair) {
    if (query.has(pair[0])) {
      args.push(pair[1], query.get(pair[0]));
    }
  });

  function syncSave() {
    if (catcrowdPage.syncing) {
      catcrowdPage.syncAgain = true;
      return;
    }
    catcrowdPage.syncing = true;
    FS.syncfs(false, function (error) {
      catcrowdPage.syncing = false;
      if (error) {
        console.log("web: the save folder could not be stored: " + error);
      } else {
        catcrowdPage.lastSync = performance.now();
      }
      if (catcrowdPage.syncAgain) {
        catcrowdPage.syncAgain = false;
        syncSave();
      }
    });
  }

  // The large pictures (pictures.json, made by scripts/web) are read as images while the game's
  // files load, so that the browser's own SVG renderer draws them (Module.catcrowdDrawPicture):
  // the game's, on this one thread, takes a good part of a second for a screen-sized one at a
  // pixel ratio of 3.
  var pictures = { read: false, waiting: 0, images: {}, surface: null };

  // The picture as the game's renderer (nanosvg) draws it: stretched to the size asked for, and
  // a gradient's unitless coordinates in user space, not the shape's box. Null for a picture
  // whose gradients the page cannot draw that way.
  function asTheGameReads(text) {
    var root = /<svg\b[^>]*>/.exec(text);
    var drawable = root !== null;
    var gradients = text.replace(/<(linear|radial)Gradient\b[^>]*>/g, function (tag, kind) {
      if (/\sgradientUnits="userSpaceOnUse"/.test(tag)) {
        return tag;
      }
      var named = kind === "linear" ? ["x1", "y1", "x2", "y2"] : ["cx", "cy", "r"];
      var unitless = named.every(function (name) {
        return new RegExp("\\s" + name + '="-?[\\d.]+"').test(tag);
      });
      if (!unitless || /\sgradientUnits=/.test(tag)) {
        drawable = false;
        return tag;
      }
      return tag.replace(/>$/, ' gradientUnits="userSpaceOnUse">');
    });
    if (!drawable) {
      return null;
    }
    var stretched = root[0].replace(/\spreserveAspectRatio="[^"]*"/, "")
      .replace(/^<svg/, '<svg preserveAspectRatio="none"');
    return gradients.replace(root[0], stretched);
  }

  function readPicture(path, text) {
    var read = asTheGameReads(text);
    if (read === null) {
      return;
    }
    var image = new Image();
    pictures.waiting += 1;
    image.onload = function () {
      pictures.images[path] = image;
      pictures.waiting -= 1;
    };
    image.onerror = function () {
      console.log("web: the page cannot read " + path + "; the game draws it");
      pictures.waiting -= 1;
    };
    image.src = URL.createObjectURL(new Blob([read], { type: "image/svg+xml" }));
  }

  fetch("pictures.json").then(function (response) {
    return response.ok ? response.json() : {};
  }).then(function (texts) {
    Object.keys(texts).forEach(function (path) { readPicture(path, texts[path]); });
  }).catch(function (error) {
    console.log("web: no large pictures for the page to draw: " + error);
  }).then(function () {
    pictures.read = true;
  });

  // Stretched out of its shape, a picture's outlines thicken differently in nanosvg: those are
  // left to the game.
  var kMostStretch = 0.02;

  function drawPicture(path, w, h, pixels) {
    var image = pictures.images[path];
    if (!image || !(image.naturalWidth > 0 && image.naturalHeight > 0)) {
      return 0;
    }
    var stretch = (w * image.naturalHeight) / (h * image.naturalWidth);
    if (Math.abs(stretch - 1) > kMostStretch) {
      return 0;
    }
    if (!pictures.surface) {
      pictures.surface = document.createElement("canvas").getContext("2d",
                                                                     { willReadFrequently: true });
    }
    var context = pictures.surface;
    var drawn = 1;
    try {
      // A canvas given a new size is cleared.
      context.canvas.width = w;
      context.canvas.height = h;
      context.drawImage(image, 0, 0, w, h);
      HEAPU8.set(context.getImageData(0, 0, w, h).data, pixels);
      catcrowdPage.picturesDrawn += 1;
    } catch (error) {
      console.log("web: the page cannot draw " + path + " (" + error + "); the game draws it");
      delete pictures.images[path];
      drawn = 0;
    }
    context.canvas.width = 1;
    context.canvas.height = 1;
    return drawn;
  }

  function call(name, types, values) {
    if (Module.calledRun && !catcrowdPage.stopped) {
      Module.ccall(name, null, types, values);
    }
  }

  function resumeSound() {
    var sdl = Module.SDL2;
    var context = sdl && sdl.audioContext;
    if (context && context.state === "suspended") {
      context.resume();
    }
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    // The game reads its sounds and pictures itself: the browser need not decode them first.
    noAudioDecoding: true,
    noImageDecoding: true,
    catcrowdRenderer: query.get("renderer") || "webgl",
    catcrowdBox: box,
    catcrowdSaved: syncSave,
    catcrowdDrawPicture: drawPicture,
    catcrowdPicturesReady: function () { return pictures.read && pictures.waiting === 0; },
    catcrowdFirstPicture: function () {
      catcrowdPage.firstPicture = performance.now();
      status.style.display = "none";
      keepOfflineCopy();
    },
    catcrowdStopped: function (why) {
      catcrowdPage.stopped = why;
      status.textContent = "The game stopped: " + why;
      status.style.display = "block";
    },
    preRun: [function () {
      FS.mkdir("/save");
      FS.mount(IDBFS, {}, "/save");
      Module.addRunDependency("save");
      FS.syncfs(true, function (error) {
        if (error) {
          console.log("web: the save folder could not be read: " + error);
        }
        Module.removeRunDependency("save");
      });
    }],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.log(text); }
  };

  ["pointerup", "touchend", "keydown"].forEach(function (type) {
    window.addEventListener(type, resumeSound, true);
  });

  function hidden(isHidden) {
    call("catcrowd_web_hidden", ["number"], [isHidden ? 1 : 0]);
    if (isHidden && Module.calledRun) {
      syncSave();
    }
  }
  document.addEventListener("visibilitychange", function () {
    hidden(document.visibilityState === "hidden");
  });
  window.addEventListener("pagehide", function () { hidden(true); });

  // The browser's back gesture is the game's back key: one history entry is kept in hand.
  history.replaceState({ catcrowd: "root" }, "");
  history.pushState({ catcrowd: "game" }, "");
  window.addEventListener("popstate", function () {
    history.pushState({ catcrowd: "game" }, "");
    call("catcrowd_web_back", [], []);
  });

  // The offline copy is fetched once the game shows, not while it loads.
  function keepOfflineCopy() {
    if ("serviceWorker" in navigator && !query.has("nocache")) {
      navigator.serviceWorker.register("service_worker.js").catch(function (error) {
        console.log("web: no offline copy: " + error);
      });
    }
  }
})();
