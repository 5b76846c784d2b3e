// @ts-check
// The row of "Back" and the step's next button at the bottom of a step.

/**
 * @param {{backLabel: string, onBack: () => void, children?: any}} props
 */
export function StepButtons({ backLabel, onBack, children }) {
  return (
    <div class="step-buttons">
      <button type="button" data-action="back" onClick={onBack}>
        {backLabel}
      </button>
      <div class="step-buttons-next">{children}</div>
    </div>
  );
}
