// What the bridge script defines on the window of every application page.
import type { Bridge } from './main/bridge-context.js';

declare global {
  interface Window {
    __QUILLBOX__: Bridge;
  }
}
