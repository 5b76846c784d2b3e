// Placeholder page: shows that the bridge reached it.
const status = document.getElementById('status');
status.textContent = window.__QUILLBOX__ ? `Window ${window.__QUILLBOX__.label}` : 'No bridge';
