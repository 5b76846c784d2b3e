// @ts-check
// Starts the page's module once the splash above it is on screen: compiling
// the large module holds the page's thread, and nothing is painted until it
// has run. A plain script at the end of the body, so that the style sheet has
// loaded when it runs. A hidden window paints no frames: it starts at once,
// as does one hidden before its first frame.
(() => {
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    const script = document.createElement('script');
    script.type = 'module';
    script.src = 'index.js';
    document.body.append(script);
  };
  if (document.visibilityState === 'hidden') {
    start();
  } else {
    requestAnimationFrame(() => setTimeout(start));
    document.addEventListener('visibilitychange', start, { once: true });
  }
})();
