import {
  CircleCheck,
  ClipboardCopy,
  Clock3,
  CodeXml,
  Copy,
  Download,
  Upload,
  ExternalLink,
  FileText,
  Files,
  Folder,
  FolderInput,
  FolderOpen,
  FolderPlus,
  Hash,
  Image,
  KeyRound,
  Link2,
  Lock,
  LockKeyhole,
  Mail,
  Palette,
  Pause,
  Pin,
  PinOff,
  Play,
  Plus,
  RefreshCw,
  RotateCcwClock,
  ScanText,
  Search,
  Settings,
  ShieldCheck,
  Sparkles,
  Trash,
  TriangleAlert,
  X,
  type LucideIcon,
} from 'lucide-preact';

/** The Lucide icons the front end draws, by their names in the Lucide set. */
const ICONS: Record<string, LucideIcon> = {
  'circle-check': CircleCheck,
  'clipboard-copy': ClipboardCopy,
  'clock-3': Clock3,
  'code-xml': CodeXml,
  copy: Copy,
  download: Download,
  upload: Upload,
  'external-link': ExternalLink,
  'file-text': FileText,
  files: Files,
  folder: Folder,
  'folder-input': FolderInput,
  'folder-open': FolderOpen,
  'folder-plus': FolderPlus,
  hash: Hash,
  image: Image,
  'key-round': KeyRound,
  'link-2': Link2,
  lock: Lock,
  'lock-keyhole': LockKeyhole,
  mail: Mail,
  palette: Palette,
  pause: Pause,
  pin: Pin,
  'pin-off': PinOff,
  play: Play,
  plus: Plus,
  'refresh-cw': RefreshCw,
  'rotate-ccw-clock': RotateCcwClock,
  'scan-text': ScanText,
  search: Search,
  settings: Settings,
  'shield-check': ShieldCheck,
  sparkles: Sparkles,
  trash: Trash,
  'triangle-alert': TriangleAlert,
  x: X,
};

export type IconName = keyof typeof ICONS;

interface IconProps {
  name: string;
  size?: number;
  strokeWidth?: number;
  class?: string;
}

/** A Lucide icon drawn as a stroked outline in the current text colour; hidden from screen readers. */
export function Icon({ name, size = 16, strokeWidth = 2, class: className }: IconProps) {
  const Drawn = ICONS[name] ?? FileText;
  return <Drawn size={size} strokeWidth={strokeWidth} class={className} aria-hidden="true" data-icon={name} />;
}
