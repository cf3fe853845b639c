// The rear camera's frames, decoded with jsQR (loaded by the page as a classic script). The
// same code seen again within a few seconds is one read: the camera sees a label many times
// a second.

const FrameGapMs = 150;
const SameCodeMs = 4000;

export class Scanner {
  constructor(video, onCode) {
    this.video = video;
    this.onCode = onCode;
    this.canvas = document.createElement('canvas');
    this.context = this.canvas.getContext('2d', { willReadFrequently: true });
    this.stream = null;
    this.timer = 0;
    this.last = { code: '', at: 0 };
  }

  async start() {
    if (this.stream) return;
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia)
      throw new Error('Este navegador não dá acesso à câmera (abra a página com https://).');
    if (typeof window.jsQR !== 'function')
      throw new Error('O leitor de QR code não foi carregado.');
    try {
      this.stream = await navigator.mediaDevices.getUserMedia({
        audio: false,
        video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 }, height: { ideal: 720 } },
      });
    } catch (e) {
      throw new Error(e && e.name === 'NotAllowedError'
        ? 'O acesso à câmera foi negado. Permita-o nas configurações do navegador ou digite o código.'
        : 'Não foi possível abrir a câmera. Digite o código da etiqueta.');
    }
    this.video.srcObject = this.stream;
    await this.video.play().catch(() => {});
    this.tick();
  }

  stop() {
    clearTimeout(this.timer);
    this.timer = 0;
    if (this.stream) this.stream.getTracks().forEach((t) => t.stop());
    this.stream = null;
    this.video.srcObject = null;
  }

  tick() {
    this.timer = setTimeout(() => this.tick(), FrameGapMs);
    const v = this.video;
    if (v.readyState < 2 || !v.videoWidth) return;
    // Decoding a downscaled frame is enough for a label filling part of the view, and quick.
    const scale = Math.min(1, 800 / Math.max(v.videoWidth, v.videoHeight));
    const w = Math.round(v.videoWidth * scale), h = Math.round(v.videoHeight * scale);
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
    }
    this.context.drawImage(v, 0, 0, w, h);
    const image = this.context.getImageData(0, 0, w, h);
    const found = window.jsQR(image.data, w, h, { inversionAttempts: 'dontInvert' });
    if (!found || !found.data) return;
    const now = Date.now();
    if (found.data === this.last.code && now - this.last.at < SameCodeMs) {
      this.last.at = now;
      return;
    }
    this.last = { code: found.data, at: now };
    this.onCode(found.data);
  }
}
