import { Component } from 'react';
import Icon from './Icon.jsx';

/**
 * Holds whatever a page throws while it draws, so that the sidebar stays
 * and another tab can be chosen. The page shell gives each tab a boundary of
 * its own, so choosing the tab again draws the page afresh.
 */
export default class PageBoundary extends Component {
  constructor(props) {
    super(props);
    this.state = { failed: false };
  }

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main data-testid="page-failed" className="relative flex-1 h-full overflow-hidden flex flex-col items-center justify-center text-center px-8">
        <Icon name="error" className="text-6xl text-gray-300" />
        <p className="mt-4 font-bold">This page could not be shown</p>
        <p className="text-sm text-text-muted">Choose another page in the sidebar</p>
      </main>
    );
  }
}
